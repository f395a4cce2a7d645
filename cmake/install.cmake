# What `cmake --install` puts where: the shared library, the headers a host
# needs (under include/Torvane_MediaGraph/), the programs, the files by
# which a host finds the library (a CMake package and a pkg-config file),
# and the entry by which file managers make thumbnails with mgthumb.
include(CMakePackageConfigHelpers)

set(mg_package Torvane_MediaGraph)
set(mg_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${mg_package})

install(TARGETS Torvane_MediaGraph Torvane_MediaGraph_C EXPORT ${mg_package}Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
set(mg_api_dir ${PROJECT_SOURCE_DIR}/src/api)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${mg_api_dir}/host_headers.txt)
file(STRINGS ${mg_api_dir}/host_headers.txt mg_host_headers REGEX "^[^#]")
list(TRANSFORM mg_host_headers PREPEND ${mg_api_dir}/)
install(FILES ${mg_host_headers} ${PROJECT_SOURCE_DIR}/capi/torvane_media_graph_c.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${mg_package})

# The Python module where Debian's python3 looks under a prefix; it finds the
# C entry library two folders up, in the library folder.
set(MG_PYTHON_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/python3/dist-packages CACHE PATH
  "Where cmake --install puts the Python module, under the prefix")
install(FILES ${PROJECT_SOURCE_DIR}/capi/python/torvane_mediagraph.py DESTINATION ${MG_PYTHON_INSTALL_DIR})

install(EXPORT ${mg_package}Targets NAMESPACE ${mg_package}:: DESTINATION ${mg_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/${mg_package}Config.cmake.in
  ${CMAKE_BINARY_DIR}/${mg_package}Config.cmake INSTALL_DESTINATION ${mg_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/${mg_package}ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/${mg_package}Config.cmake ${CMAKE_BINARY_DIR}/${mg_package}ConfigVersion.cmake
  DESTINATION ${mg_cmake_dir})

# The .pc file finds its prefix from where it lies, so the tree can be
# installed under any prefix and moved.
file(RELATIVE_PATH mg_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" mg_pc_to_prefix "${mg_pc_to_prefix}")
foreach(pc ${mg_package} ${mg_package}_C)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# The programs find the library beside them, wherever the tree lies.
file(RELATIVE_PATH mg_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
foreach(program mgplay mgthumb)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${mg_bin_to_lib}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The entry names mgthumb by its installed path, which only the install
# knows (--prefix may differ from the configured prefix), so it is written
# then, straight where it goes: installs into two prefixes at once share no
# file of the build tree.
if(TARGET mgthumb)
  # Exec's arguments part at spaces, so a prefix with one is quoted there.
  install(CODE "
    set(MGTHUMB \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mgthumb\")
    set(MGTHUMB_EXEC \"\${MGTHUMB}\")
    if(MGTHUMB MATCHES \" \")
      set(MGTHUMB_EXEC \"\\\"\${MGTHUMB}\\\"\")
    endif()
    set(mg_entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/thumbnailers/mgthumb.thumbnailer\")
    message(STATUS \"Installing: \${mg_entry}\")
    configure_file(${PROJECT_SOURCE_DIR}/host/mgthumb/mgthumb.thumbnailer.in \${mg_entry} @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \${mg_entry})")
endif()
