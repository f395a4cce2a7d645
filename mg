#!/usr/bin/env bash
# The project's one entry point. Every command sets up what is missing first.
#   ./mg test [--tsan]   build and run every suite and fuzz target (--tsan: tsan only)
#   ./mg play [ARGS]     play a generated sample, or run mgplay with ARGS untouched
#   ./mg thumb ARGS      make thumbnails with mgthumb
#   ./mg bench           run the benchmarks
#   ./mg fuzz [SECONDS]  run every fuzz target
#   ./mg setup           install the Debian packages the project needs
#   ./mg help            this list
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
jobs=${MG_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Debian packages the build, the tests and the tools need.
packages=(
  build-essential cmake pkg-config git
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  python3 pulseaudio pulseaudio-utils xvfb x11-apps x11-utils xdotool openbox imagemagick gnuplot-nox
)

say() { printf '%s\n' "$*" >&2; }

# The header comment above, from its second line to "set -euo pipefail".
usage() { sed -n '2,/^set -euo pipefail/{/^set -euo pipefail/d;s/^# \{0,1\}//;p}' "$0"; }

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
  local presets=(release asan tsan)
  if [ "${1:-}" = "--tsan" ]; then presets=(tsan); fi
  setup
  for p in "${presets[@]}"; do run_suite "$p"; done
  # Every fuzz target for 30 s too, except when only tsan was asked for.
  if [ "${1:-}" != "--tsan" ]; then cmd_fuzz 30; fi
}

# ./mg play [ARGS]: ARGS go to mgplay as they are. Without any, a 10-second
# sample (a moving test pattern with a tone) made once in the build tree, its
# thumbnail beside it. The build says something only when it has work to do.
cmd_play() {
  setup
  cmake --preset release >/dev/null
  quiet_build release --target mgplay mgthumb
  if [ $# -eq 0 ]; then
    local sample=$root/build/release/sample/mg_sample_10s.mp4
    if [ ! -s "$sample" ]; then
      mkdir -p "${sample%/*}"
      ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=640x360:rate=25:duration=10" \
        -f lavfi -i "sine=frequency=440:beep_factor=4:sample_rate=44100:duration=10" \
        -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$sample.part.mp4"
      mv -f "$sample.part.mp4" "$sample"
    fi
    if "$root/build/release/host/mgthumb/mgthumb" "$sample" "${sample%.mp4}.bmp" >/dev/null; then
      say "thumbnail of the sample: ${sample%.mp4}.bmp"
    fi
    say "playing the sample: $sample"
    set -- "$sample"
  fi
  exec "$root/build/release/host/mgplay/mgplay" "$@"
}

# quiet_build PRESET [ARGS]: builds, leaving out of the log on stderr the
# lines about targets that were already up to date.
quiet_build() {
  local preset=$1 status
  shift
  set +e
  cmake --build --preset "$preset" -j "$jobs" "$@" 2>&1 |
    grep --line-buffered -vE '^\[ *[0-9]+%\] Built target |^Consolidate compiler generated dependencies' >&2
  status=${PIPESTATUS[0]}
  set -e
  return "$status"
}

cmd_thumb() {
  setup
  cmake --preset release >/dev/null
  quiet_build release --target mgthumb
  exec "$root/build/release/host/mgthumb/mgthumb" "$@"
}

# Each fuzz target runs for SECONDS (all at once, one process each) on a
# corpus kept in fuzz/corpus-run/TARGET and seeded with the small test media.
# Crashing inputs land in build/fuzz/artifacts/TARGET/ (MG_FUZZ_DIR moves
# the whole build tree elsewhere).
cmd_fuzz() {  # cmd_fuzz [SECONDS]
  local seconds=${1:-60}
  local out=${MG_FUZZ_DIR:-$root/build/fuzz}
  setup
  cmake --preset fuzz -B "$out" >/dev/null
  cmake --build "$out" -j "$jobs" --target mg_fuzz
  bash tests/media/make_media.sh "$out/media" >/dev/null
  rm -rf "$out/seeds" && mkdir -p "$out/seeds"
  find "$out/media" -maxdepth 1 -type f ! -name '.*' -size -257k -exec cp {} "$out/seeds/" \;
  export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
  export SDL_AUDIODRIVER=dummy
  local targets=() pids=() t failed=0
  mapfile -t targets < <(find "$out/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sort)
  [ ${#targets[@]} -gt 0 ] || { say "no fuzz targets built"; return 1; }
  for t in "${targets[@]}"; do
    mkdir -p "fuzz/corpus-run/$t" "$out/artifacts/$t"
    "$out/fuzz/$t" -max_total_time="$seconds" -max_len=262144 -timeout=30 -rss_limit_mb=3072 \
      -print_final_stats=1 -artifact_prefix="$out/artifacts/$t/" \
      "fuzz/corpus-run/$t" "$out/seeds" >"$out/$t.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
      say "$t: $(grep -m1 -o 'number_of_executed_units: [0-9]*' "$out/$t.log" || echo 'no stats') in ${seconds}s"
    else
      failed=1
      say "$t FAILED; log: $out/$t.log; inputs: $out/artifacts/$t/"
      grep -m20 -E 'ERROR|SUMMARY|Test unit written' "$out/$t.log" >&2 || true
    fi
  done
  return $failed
}

# Builds the benchmarks in release (build/bench), makes the corpus once
# (build/bench/corpus) and runs them all, ours beside the floor; the table
# goes to stdout, results.csv and the A/V plots to build/bench/results.
cmd_bench() {
  local out=$root/build/bench
  packages+=(python3)
  setup
  cmake --preset release -B "$out" -DMG_BUILD_BENCH=ON -DMG_BUILD_TESTS=OFF -DMG_BUILD_HOSTS=OFF >/dev/null
  cmake --build "$out" -j "$jobs" --target mg_bench >&2
  bash bench/make_corpus.sh "$out/corpus" >/dev/null
  python3 bench/run_bench.py --bin "$out/bench" --corpus "$out/corpus" --out "$out/results" "$@"
}

case "${1:-}" in
  test) shift; cmd_test "$@" ;;
  play) shift; cmd_play "$@" ;;
  thumb) shift; cmd_thumb "$@" ;;
  fuzz) shift; cmd_fuzz "$@" ;;
  bench) shift; cmd_bench "$@" ;;
  setup) setup ;;
  "" | help | -h | --help) usage ;;
  *) say "unknown command: $1"; usage >&2; exit 2 ;;
esac
