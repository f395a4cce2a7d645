# Fails when a file under SRC/<layer>/ includes a header of a higher layer.
# Lowest first; a layer may include its own headers and those below it.
# The headers of api/ are the boundary's records and interfaces, which the
# layers above platform implement and pass on, so they may include them;
# the platform services stand alone. The C entry (capi/, beside src/) is a
# host of the library: nothing in the library includes it.
#   cmake -DSRC=<source root> -P check_layers.cmake
set(layers platform base source demux decode audio_out preview engine api capi)

file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
set(violations "")
foreach(file ${files})
  string(REGEX MATCH "^[^/]+" layer "${file}")
  list(FIND layers "${layer}" rank)
  if(rank EQUAL -1)
    continue()
  endif()
  file(STRINGS ${SRC}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
  file(STRINGS ${SRC}/${file} c_entry REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]torvane_media_graph_c\\.h")
  foreach(line ${c_entry})
    string(APPEND violations "  ${file}: ${line}\n")
  endforeach()
  foreach(line ${includes})
    string(REGEX REPLACE "^[^\"]*\"([a-z_]+)/.*$" "\\1" target "${line}")
    list(FIND layers "${target}" target_rank)
    if(target_rank GREATER rank AND NOT (target STREQUAL "api" AND NOT layer STREQUAL "platform"))
      string(APPEND violations "  ${file}: ${line}\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "a lower layer includes a higher one:\n${violations}")
endif()
