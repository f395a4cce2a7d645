#!/usr/bin/env bash
# A private PulseAudio server for the Windows tests, with one null sink whose
# monitor the sound tests record: DirectSound under Wine plays into it.
#   pulse_server.sh start|stop DIR    (its socket: DIR/native)
set -euo pipefail
dir=$2
case $1 in
  start)
    "$0" stop "$2"
    mkdir -p "$dir"
    export PULSE_RUNTIME_PATH=$dir PULSE_STATE_PATH=$dir HOME=$dir
    pulseaudio --daemonize=yes --exit-idle-time=-1 --use-pid-file=yes --system=no -n -F /dev/null \
      --log-target=file:"$dir/log" \
      -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
      -L "module-null-sink sink_name=mg_sink rate=44100 channels=2" \
      -L "module-always-sink"
    for _ in $(seq 100); do
      pactl --server "unix:$dir/native" info >/dev/null 2>&1 && exit 0
      sleep 0.1
    done
    echo "the private sound server did not start; log: $dir/log" >&2
    exit 1 ;;
  stop)
    if [ -S "$dir/native" ]; then
      PULSE_RUNTIME_PATH=$dir pactl --server "unix:$dir/native" exit >/dev/null 2>&1 || true
      for _ in $(seq 50); do [ -S "$dir/native" ] && [ -e "$dir/pid" ] || break; sleep 0.1; done
    fi
    # A server left by a killed run may have lost its socket but not its pid
    # file; a pid file whose process is gone, or is another program, is stale.
    pid=$(cat "$dir/pid" 2>/dev/null || true)
    if [[ $pid =~ ^[0-9]+$ ]] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = pulseaudio ]; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do [ -e "/proc/$pid" ] || break; sleep 0.1; done
    fi
    rm -rf "$dir" ;;
  *) echo "usage: pulse_server.sh start|stop DIR" >&2; exit 2 ;;
esac
