#!/usr/bin/env bash
# The project's one entry point. Every command sets up what is missing first.
#   ./mg test [--tsan|--windows]
#                        build and run every suite (release, asan, tsan, the
#                        Windows build under Wine) and fuzz target (--tsan: tsan
#                        only; --windows: the Windows build only)
#   ./mg dist windows    dist/Torvane_MediaGraph-win32.zip: the DLL, FFmpeg's
#                        DLLs, the headers and a README for Windows hosts
#   ./mg test --valgrind the media matrix and the found inputs under
#                        Valgrind's memcheck (release build; not in CI)
#   ./mg play [ARGS]     play a generated sample, or run mgplay with ARGS untouched
#   ./mg thumb ARGS      make thumbnails with mgthumb
#   ./mg bench           run the benchmarks
#   ./mg fuzz [SECONDS]  run every fuzz target
#   ./mg fuzz --long MINUTES  all targets on every core, corpus kept in
#                        fuzz/corpus/, findings in fuzz/regressions/
#   ./mg setup           install the Debian packages the project needs and
#                        make the Wine prefix of the Windows tests
#   ./mg help            this list
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
jobs=${MG_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Debian packages the build, the tests and the tools need.
packages=(
  build-essential cmake pkg-config git ccache
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core libpulse-dev libgtest-dev libgmock-dev libbenchmark-dev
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

# Kept outside the tree: the cross-built FFmpeg and, unless WINEPREFIX names
# another, the Wine prefix of the Windows tests.
cache=${MG_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/torvane-mg}
export WINEPREFIX=${WINEPREFIX:-$cache/wineprefix}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# The header comment above, from its second line to "set -euo pipefail".
usage() { sed -n '2,/^set -euo pipefail/{/^set -euo pipefail/d;s/^# \{0,1\}//;p}' "$0"; }

setup() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing: ${missing[*]}"
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  use_compiler_cache
}

# Compiled objects are kept outside the tree as well, by source path
# relative to the tree, so a run after a change (or in a fresh clone)
# compiles again only what changed. A build tree configured before keeps
# what it was configured with.
use_compiler_cache() {
  command -v ccache >/dev/null || return 0
  export CCACHE_DIR=${CCACHE_DIR:-$cache/ccache} CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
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

# The Wine prefix, made whole before any test program runs under Wine (the
# first run of one would otherwise make it inside a test's time limit).
setup_wine_prefix() {
  setup_windows
  bash tests/windows/wine_prefix.sh --check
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
  ctest --preset "$preset" -j "$jobs" --no-tests=error -LE 'waits|sleeps'
  # Tests labelled waits mostly sleep through failing sources' 2 s: several
  # to a core. Those labelled sleeps do little else, so all of them at once.
  ctest --preset "$preset" -j "$((jobs * 6))" --no-tests=error -L waits
  ctest --preset "$preset" -j 48 --no-tests=error -L sleeps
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
  setup_wine_prefix
  say "== windows: test under Wine"
  local status=0
  ctest --preset windows -j "$jobs" --no-tests=error || status=$?
  # The suites' sound server and Wine's would otherwise outlive the run.
  bash tests/windows/pulse_server.sh stop build/windows/pulse
  wineserver -k 2>/dev/null || true
  return $status
}

cmd_test() {
  if [ "${1:-}" = "--valgrind" ]; then test_valgrind; return; fi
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

# libswresample and libavcodec are not instrumented by the sanitizers, so a
# write past one of our buffers inside them is seen only when our code
# touches the damage later; memcheck sees it where it happens. Playback runs
# many times slower there, so the matrix checks no timing.
test_valgrind() {
  packages+=(valgrind)
  setup
  build release
  ctest --preset release -R '^(make_test_media|make_matrix_media)$' >/dev/null
  local memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=no --num-callers=30
    --suppressions="$root/tests/sanitizers/valgrind.supp")
  local failed=0 started=$SECONDS
  say "== valgrind: media matrix"
  (cd build/release/tests/matrix && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null MG_MATRIX_UNTIMED=1 MG_MATRIX_AT_ONCE=2 \
    "${memcheck[@]}" ./test_matrix) || failed=1
  say "== valgrind: found inputs"
  (cd build/release/tests/reliability && SDL_AUDIODRIVER=dummy "${memcheck[@]}" ./test_found_inputs) || failed=1
  say "valgrind runs took $((SECONDS - started)) s"
  return $failed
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

# Fuzzing. Every target starts from its kept corpus (fuzz/corpus/TARGET),
# the small test media and the small media of the matrix (a zero byte
# appended for the engine target, whose input ends with its source's faults),
# with the dictionary fuzz/media.dict. Crashing inputs land in
# build/fuzz/artifacts/TARGET/ (MG_FUZZ_DIR moves the whole build tree).
fuzz_targets=()
fuzz_prepare() {
  fuzz_out=${MG_FUZZ_DIR:-$root/build/fuzz}
  setup
  cmake --preset fuzz -B "$fuzz_out" >/dev/null
  cmake --build "$fuzz_out" -j "$jobs" --target mg_fuzz
  bash tests/media/make_media.sh "$fuzz_out/media" >/dev/null
  bash tests/matrix/make_matrix.sh "$fuzz_out/matrix" "$jobs" >/dev/null
  rm -rf "$fuzz_out/seeds" && mkdir -p "$fuzz_out/seeds/plain" "$fuzz_out/seeds/engine"
  find "$fuzz_out/media" -maxdepth 1 -type f ! -name '.*' -size -257k -exec cp {} "$fuzz_out/seeds/plain/" \;
  # Matrix rows that wait for a memory-safety fix would stop every run at
  # its first input; they seed again once their fix lands.
  local name kind waits limit seed
  while read -r name kind waits limit; do
    [[ $waits == *13.* ]] && continue
    if [ "$(stat -c %s "$fuzz_out/matrix/$name")" -le 262144 ]; then cp "$fuzz_out/matrix/$name" "$fuzz_out/seeds/plain/"; fi
  done <"$fuzz_out/matrix/matrix.index"
  for seed in "$fuzz_out/seeds/plain"/*; do
    { cat "$seed"; printf '\0'; } >"$fuzz_out/seeds/engine/${seed##*/}"
  done
  export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
  export SDL_AUDIODRIVER=dummy
  mapfile -t fuzz_targets < <(find "$fuzz_out/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sort)
  [ ${#fuzz_targets[@]} -gt 0 ] || { say "no fuzz targets built"; return 1; }
}
fuzz_seeds() {  # fuzz_seeds TARGET: its seed directory
  if [ "$1" = fuzz_engine ]; then echo "$fuzz_out/seeds/engine"; else echo "$fuzz_out/seeds/plain"; fi
}

# ./mg fuzz [SECONDS]: each target for SECONDS (all at once, one process
# each) on a scratch corpus in fuzz/corpus-run/TARGET; any crash fails.
cmd_fuzz() {  # cmd_fuzz [SECONDS] | --long MINUTES
  if [ "${1:-}" = --long ]; then fuzz_long "${2:?usage: ./mg fuzz --long MINUTES}"; return; fi
  local seconds=${1:-60}
  fuzz_prepare
  local pids=() t failed=0
  for t in "${fuzz_targets[@]}"; do
    mkdir -p "fuzz/corpus-run/$t" "fuzz/corpus/$t" "$fuzz_out/artifacts/$t"
    "$fuzz_out/fuzz/$t" -max_total_time="$seconds" -max_len=262144 -timeout=30 -rss_limit_mb=3072 \
      -dict=fuzz/media.dict -print_final_stats=1 -artifact_prefix="$fuzz_out/artifacts/$t/" \
      "fuzz/corpus-run/$t" "fuzz/corpus/$t" "$(fuzz_seeds "$t")" >"$fuzz_out/$t.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!fuzz_targets[@]}"; do
    t=${fuzz_targets[$i]}
    if wait "${pids[$i]}"; then
      say "$t: $(grep -m1 -o 'number_of_executed_units: [0-9]*' "$fuzz_out/$t.log" || echo 'no stats') in ${seconds}s"
    else
      failed=1
      say "$t FAILED; log: $fuzz_out/$t.log; inputs: $fuzz_out/artifacts/$t/"
      grep -m20 -E 'ERROR|SUMMARY|Test unit written' "$fuzz_out/$t.log" >&2 || true
    fi
  done
  return $failed
}

# ./mg fuzz --long MINUTES: every target at once for MINUTES, the cores
# (MG_JOBS, all by default) shared among them (libFuzzer's -fork, which goes on past a crash). At the
# end each target's corpus is minimised into fuzz/corpus/TARGET, and each
# input that crashed, hung or ran out of memory is kept in
# fuzz/regressions/TARGET/, which the suite replays. Prints the executions
# per target; fails when something was found. One allocation may be larger
# than the memory limit: libavformat reserves what a container's header
# states (2 GB for a damaged MP4 box) and touches only what it reads, so only
# the memory really used counts against the limit.
fuzz_long() {  # fuzz_long MINUTES
  local minutes=$1
  fuzz_prepare
  local cores per t pids=() found=0
  cores=$jobs  # every core unless MG_JOBS says fewer
  per=$(( cores / ${#fuzz_targets[@]} )); [ "$per" -ge 1 ] || per=1
  for t in "${fuzz_targets[@]}"; do
    rm -rf "$fuzz_out/long/$t" && mkdir -p "$fuzz_out/long/$t" "fuzz/corpus/$t" "$fuzz_out/artifacts/$t"
    "$fuzz_out/fuzz/$t" -fork="$per" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time=$((minutes * 60)) -max_len=262144 -timeout=30 -rss_limit_mb=1024 -malloc_limit_mb=4096 \
      -dict=fuzz/media.dict -artifact_prefix="$fuzz_out/artifacts/$t/" \
      "$fuzz_out/long/$t" "fuzz/corpus/$t" "$(fuzz_seeds "$t")" >"$fuzz_out/$t.long.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!fuzz_targets[@]}"; do wait "${pids[$i]}" || true; done
  for t in "${fuzz_targets[@]}"; do
    # Keep only what adds coverage, from what was kept before and what this
    # run found; the seeds stay out, since they are made again each time.
    local merged="$fuzz_out/merged/$t"
    rm -rf "$merged" && mkdir -p "$merged"
    "$fuzz_out/fuzz/$t" -merge=1 -max_len=262144 -timeout=30 -rss_limit_mb=2048 \
      "$merged" "fuzz/corpus/$t" "$fuzz_out/long/$t" >"$fuzz_out/$t.merge.log" 2>&1 &&
      rm -rf "fuzz/corpus/$t" && mv "$merged" "fuzz/corpus/$t"
    mkdir -p "fuzz/regressions/$t"
    local artifact kept=0
    for artifact in "$fuzz_out/artifacts/$t"/*; do
      [ -f "$artifact" ] || continue
      cp -n "$artifact" "fuzz/regressions/$t/" && kept=$((kept + 1))
    done
    [ "$kept" -eq 0 ] || found=1
    say "$t: $(grep -Eo '^#[0-9]+' "$fuzz_out/$t.long.log" | tail -1 | tr -d '#' || echo '?') executions in ${minutes} min," \
      "corpus $(find "fuzz/corpus/$t" -type f | wc -l) files ($(du -sh "fuzz/corpus/$t" | cut -f1)), $kept found"
  done
  [ "$found" -eq 0 ] || say "found inputs are in fuzz/regressions/; the suite replays them (test_found_inputs)"
  return $found
}

# Builds the benchmarks in release (build/bench), makes the corpus once
# (build/bench/corpus) and runs them all, ours beside the floor; the table
# goes to stdout, results.csv and the A/V plots to build/bench/results.
# The Windows DLL's lip sync is measured under Wine too, its host built in
# build/bench-windows.
cmd_bench() {
  local out=$root/build/bench
  packages+=(python3 mpv ffmpegthumbnailer)
  setup
  cmake --preset release -B "$out" -DMG_BUILD_BENCH=ON -DMG_BUILD_TESTS=OFF -DMG_BUILD_HOSTS=OFF >/dev/null
  cmake --build "$out" -j "$jobs" --target mg_bench >&2
  build_windows "$root/build/bench-windows" -DMG_BUILD_BENCH=ON -DMG_BUILD_TESTS=OFF >&2
  setup_wine_prefix
  bash bench/make_corpus.sh "$out/corpus" >/dev/null
  local status=0
  python3 bench/run_bench.py --bin "$out/bench" --corpus "$out/corpus" --out "$out/results" \
    --wine-host "$root/build/bench-windows/bin/lipsync_wine_host.exe" "$@" || status=$?
  wineserver -k 2>/dev/null || true
  return $status
}

case "${1:-}" in
  test) shift; cmd_test "$@" ;;
  play) shift; cmd_play "$@" ;;
  thumb) shift; cmd_thumb "$@" ;;
  fuzz) shift; cmd_fuzz "$@" ;;
  bench) shift; cmd_bench "$@" ;;
  dist) shift; cmd_dist "$@" ;;
  setup) setup_wine_prefix ;;
  "" | help | -h | --help) usage ;;
  *) say "unknown command: $1"; usage >&2; exit 2 ;;
esac
