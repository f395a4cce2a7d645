#!/usr/bin/env bash
# The project's one entry point. Every command sets up what is missing first.
#   ./mg test [--tsan|--windows]
#                        build and run every suite (release, asan, tsan, the
#                        Windows build under Wine) and fuzz target (--tsan: tsan
#                        only; --windows: the Windows build only)
#   ./mg dist windows    dist/Torvane_MediaGraph-win32.zip: the DLL, FFmpeg's
#                        DLLs, the headers and a README for Windows hosts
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

# The 32-bit Windows build: the mingw-w64 cross compiler (posix threads for
# the C++ standard library), Wine to run it, nasm for FFmpeg's assembly,
# Debian's GoogleTest sources, clang and lld-link for the Microsoft-ABI host,
# dpkg-dev for FFmpeg's source package.
windows_packages=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  libz-mingw-w64-dev wine wine32:i386 nasm googletest lld dpkg-dev zip unzip python3
)

say() { printf '%s\n' "$*" >&2; }

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# The header comment above, from its second line to "set -euo pipefail".
usage() { sed -n '2,/^set -euo pipefail/{/^set -euo pipefail/d;s/^# \{0,1\}//;p}' "$0"; }

setup() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing: ${missing[*]}"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# wine32 is an i386 package, and FFmpeg's source comes from the archive's
# deb-src twin of the configured deb entries.
setup_windows() {
  local changed=0
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386; changed=1
  fi
  local src=/etc/apt/sources.list.d/mg-deb-src.sources
  if [ ! -f "$src" ] && [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$src" >/dev/null
    changed=1
  fi
  [ $changed -eq 0 ] || as_root apt-get update -qq
  packages+=("${windows_packages[@]}")
  setup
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

# The Windows build: FFmpeg cross-built once into a cache outside the tree,
# the DLL and the tests built with mingw-w64, run under Wine. The thumbnails
# are compared with the release build's, whose dumper is built first.
build_windows() {  # build_windows BUILD_DIR [cmake -D options...]
  local dir=$1; shift
  setup_windows
  local ffmpeg
  ffmpeg=$(bash cmake/windows/build_ffmpeg.sh "$jobs")
  export MG_FFMPEG_WIN32=$ffmpeg
  # Another FFmpeg build (a new key) means a new configuration.
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx "MG_FFMPEG_WIN32:UNINITIALIZED=$ffmpeg" "$dir/CMakeCache.txt"; then
    rm -f "$dir/CMakeCache.txt"
  fi
  cmake --preset windows -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_windows() {
  say "== windows: build"
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$jobs" --target mg_thumbs_dump >/dev/null
  build_windows build/windows -DMG_BUILD_TESTS=ON -DMG_LINUX_THUMBS_DUMP="$root/build/release/tests/windows/mg_thumbs_dump"
  say "== windows: test under Wine"
  local status=0
  ctest --preset windows -j "$jobs" --no-tests=error || status=$?
  # Wine's server would otherwise outlive the run.
  WINEPREFIX=${MG_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/torvane-mg}/wineprefix wineserver -k 2>/dev/null || true
  return $status
}

cmd_test() {
  local presets=(release asan tsan) windows=1 fuzz=1
  case "${1:-}" in
    --tsan) presets=(tsan) windows=0 fuzz=0 ;;
    --windows) presets=() fuzz=0 ;;
  esac
  setup
  for p in "${presets[@]}"; do run_suite "$p"; done
  if [ $windows -eq 1 ]; then run_windows; fi
  # Every fuzz target for 30 s too, for the whole suite.
  if [ $fuzz -eq 1 ]; then cmd_fuzz 30; fi
}

# ./mg dist windows: the DLL and what a Windows host needs beside it.
cmd_dist() {
  [ "${1:-}" = "windows" ] || { say "usage: ./mg dist windows"; return 2; }
  local dir=build/dist/windows
  build_windows "$dir" -DMG_BUILD_TESTS=OFF
  local stage=build/dist/Torvane_MediaGraph-win32
  rm -rf "$stage" && mkdir -p "$stage/include" dist
  cp "$dir"/bin/Torvane_MediaGraph.dll "$dir"/bin/av*.dll "$dir"/bin/sw*.dll "$stage/"
  i686-w64-mingw32-strip --strip-debug "$stage"/*.dll
  cp src/api/*.h "$stage/include/"
  cp cmake/windows/README.txt "$stage/README.txt"
  rm -f dist/Torvane_MediaGraph-win32.zip
  (cd build/dist && zip -qr "$root/dist/Torvane_MediaGraph-win32.zip" Torvane_MediaGraph-win32)
  say "dist/Torvane_MediaGraph-win32.zip"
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
  dist) shift; cmd_dist "$@" ;;
  setup) setup ;;
  setup-windows) setup_windows ;;
  "" | help | -h | --help) usage ;;
  *) say "unknown command: $1"; usage >&2; exit 2 ;;
esac
