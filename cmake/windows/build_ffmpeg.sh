#!/usr/bin/env bash
# Cross-builds FFmpeg for 32-bit Windows from Debian's own source package (the
# release the Linux build links), shared, with assembly, and only the pieces
# the library and its test and benchmark media need. The result is cached
# outside the work tree, keyed by the source version and the configure line,
# so later runs reuse it. The DLLs carry the compiler runtime and zlib
# inside (-static): beside them a host needs nothing else. Prints the
# install prefix on stdout.
#   build_ffmpeg.sh [JOBS]
set -euo pipefail
jobs=${1:-2}
cache=${MG_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/torvane-mg}
say() { printf '%s\n' "$*" >&2; }

# The source package of the libavcodec the Linux build uses.
version=$(dpkg-query -W -f='${source:Version}' libavcodec-dev)
[ -n "$version" ] || { say "libavcodec-dev is not installed"; exit 1; }

list() { local kind=$1; shift; local n; for n in "$@"; do printf -- ' --enable-%s=%s' "$kind" "$n"; done; }
demuxers=(ffmetadata mov matroska mpegts mpegps mpegvideo avi flv ogg wav au aac mp3 flac ac3 eac3 h264 hevc m4v
          ivf mjpeg image2 image_png_pipe gif pcm_s16le pcm_s16be pcm_u8 pcm_s8 pcm_f32le)
decoders=(h264 hevc vp8 vp9 mpeg1video mpeg2video mpeg4 h263 flv mjpeg png gif theora
          aac aac_latm mp3 mp3float mp2 mp2float opus vorbis flac ac3 eac3 adpcm_swf
          pcm_s16le pcm_s16be pcm_s24le pcm_s32le pcm_f32le pcm_f64le pcm_u8 pcm_s8 pcm_alaw pcm_mulaw)
parsers=(h264 hevc vp8 vp9 mpegvideo mpeg4video h263 mjpeg png gif aac aac_latm mpegaudio opus vorbis
         flac ac3)
configure_line="--arch=x86 --target-os=mingw32 --cross-prefix=i686-w64-mingw32- --enable-cross-compile
 --enable-shared --disable-static --disable-programs --disable-doc --disable-autodetect
 --enable-w32threads --enable-zlib --enable-x86asm --x86asmexe=nasm --extra-ldflags=-static
 --disable-everything --disable-avdevice --disable-avfilter --disable-postproc --disable-network
 --enable-avformat --enable-avcodec --enable-swscale --enable-swresample --enable-protocol=file
$(list demuxer "${demuxers[@]}")
$(list decoder "${decoders[@]}")
$(list parser "${parsers[@]}")"
configure_line=$(echo $configure_line)
key=$(printf '%s\n%s\n' "$version" "$configure_line" | sha256sum | cut -c1-16)
# No colon (the epoch) in a path that make sees.
prefix=$cache/ffmpeg-win32/${version//:/_}-$key

if [ -f "$prefix/.complete" ]; then
  say "FFmpeg for win32 from the cache: $prefix"
  echo "$prefix"; exit 0
fi

work=$cache/ffmpeg-win32/build-$key
rm -rf "$work" "$prefix"
mkdir -p "$work"
say "FFmpeg $version for win32: fetching the source package"
(cd "$work" && apt-get source -qq --download-only "ffmpeg=$version" >&2 && dpkg-source -x ./*.dsc src >/dev/null)
say "FFmpeg for win32: configure"
(cd "$work/src" && ./configure --prefix="$prefix" $configure_line >"$work/configure.log" 2>&1) ||
  { tail -30 "$work/configure.log" >&2; exit 1; }
say "FFmpeg for win32: build with $jobs jobs"
(cd "$work/src" && make -j"$jobs" >"$work/make.log" 2>&1 && make install >>"$work/make.log" 2>&1) ||
  { tail -30 "$work/make.log" >&2; exit 1; }
printf '%s\n%s\n' "$version" "$configure_line" >"$prefix/.complete"
rm -rf "$work"
echo "$prefix"
