#!/usr/bin/env bash
# The project's one entry point. Every command sets up what is missing first.
#   ./mg test [--tsan]   install, build and run the whole suite
#   ./mg play [FILE]     play FILE (or a generated sample)
#   ./mg thumb ARGS      make thumbnails with mgthumb
#   ./mg bench           run the benchmarks
#   ./mg fuzz [SECONDS]  run every fuzz target
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

# Debian packages the build, the tests and the tools need.
packages=(
  build-essential cmake pkg-config git
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  pulseaudio pulseaudio-utils xvfb x11-apps imagemagick gnuplot-nox
)

say() { printf '%s\n' "$*" >&2; }

setup() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {  # build PRESET [cmake -D options...]
  local preset=$1; shift
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

run_suite() {  # run_suite PRESET
  local preset=$1
  say "== $preset: build"
  build "$preset"
  say "== $preset: test"
  ctest --preset "$preset" -j "$jobs" --no-tests=error
}

cmd_test() {
  local presets=(release asan)
  if [ "${1:-}" = "--tsan" ]; then presets=(tsan); fi
  setup
  for p in "${presets[@]}"; do run_suite "$p"; done
}

cmd_play() {
  setup
  build release >&2
  exec "$root/build/release/host/mgplay" "$@"
}

cmd_thumb() {
  setup
  build release >&2
  exec "$root/build/release/host/mgthumb" "$@"
}

case "${1:-}" in
  test) shift; cmd_test "$@" ;;
  play) shift; cmd_play "$@" ;;
  thumb) shift; cmd_thumb "$@" ;;
  setup) setup ;;
  *) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
