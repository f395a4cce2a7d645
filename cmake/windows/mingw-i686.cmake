# Cross-compiling for 32-bit Windows with Debian's mingw-w64 (the posix
# flavour, whose C++ standard library has threads). MG_FFMPEG_WIN32 is the
# prefix of FFmpeg's cross build (cmake/windows/build_ffmpeg.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(triple i686-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${MG_FFMPEG_WIN32})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees FFmpeg's cross build only. (Compiler checks read this file
# again without the variable; they need no pkg-config.)
if(MG_FFMPEG_WIN32)
  set(ENV{PKG_CONFIG_LIBDIR} ${MG_FFMPEG_WIN32}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
