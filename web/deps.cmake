# The libraries the page links, compiled to WebAssembly from Debian's own
# source packages: zlib, libpng and libxmp.
#
# They are built once per machine: with WEB_DEPS_DIR set (scripts/web.sh keys
# it by the compiler's version, the source packages' versions and this
# file), a finished build there is used as it stands, and a build that makes
# them leaves a copy there when all three are done.  Without it they are
# built inside the build tree.
include(ExternalProject)
set(WEB_DEPS_DIR "" CACHE PATH "Where the page's libraries are kept between builds (empty: only in the build tree)")
if(WEB_DEPS_DIR AND EXISTS ${WEB_DEPS_DIR}/.complete)
  set(deps ${WEB_DEPS_DIR})
  message(STATUS "The page's libraries: ${deps}")
else()
  set(deps ${CMAKE_BINARY_DIR}/deps)
  set(fetch ${CMAKE_CURRENT_LIST_DIR}/fetch-source.sh)
  # The JavaScript tools of Emscripten need Debian's node modules.
  set(emenv ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
  # emmake hides the parent's job server, so the libraries' makes get their own count.
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  if(cores GREATER 6)
    set(cores 6)
  endif()
  set(logs LOG_DOWNLOAD 1 LOG_CONFIGURE 1 LOG_BUILD 1 LOG_INSTALL 1 LOG_OUTPUT_ON_FAILURE 1)

  ExternalProject_Add(zlib_src
    PREFIX ${CMAKE_BINARY_DIR}/zlib
    DOWNLOAD_COMMAND bash ${fetch} zlib <SOURCE_DIR>
    BUILD_IN_SOURCE 1
    CONFIGURE_COMMAND ${emenv} emconfigure ./configure --static --prefix=${deps}
    BUILD_COMMAND ${emenv} emmake make -j${cores} libz.a
    INSTALL_COMMAND ${emenv} emmake make install
    BUILD_BYPRODUCTS ${deps}/lib/libz.a
    ${logs})

  ExternalProject_Add(libpng_src
    DEPENDS zlib_src
    PREFIX ${CMAKE_BINARY_DIR}/libpng
    DOWNLOAD_COMMAND bash ${fetch} libpng1.6 <SOURCE_DIR>
    BUILD_IN_SOURCE 1
    CONFIGURE_COMMAND ${emenv} emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared
      --enable-static --prefix=${deps} CPPFLAGS=-I${deps}/include LDFLAGS=-L${deps}/lib
    BUILD_COMMAND ${emenv} emmake make -j${cores} libpng16.la
    INSTALL_COMMAND ${emenv} emmake make install-libLTLIBRARIES install-pkgincludeHEADERS
      install-nodist_pkgincludeHEADERS install-data-hook
    BUILD_BYPRODUCTS ${deps}/lib/libpng16.a
    ${logs})

  # The show plays one XM module: of libxmp's loaders only the XM loader is
  # listed, so the linker leaves the other sixty formats out of the page
  # (about a third of its code).  The check fails the build if the list
  # ever changes shape.
  ExternalProject_Add(libxmp_src
    PREFIX ${CMAKE_BINARY_DIR}/libxmp
    DOWNLOAD_COMMAND bash ${fetch} libxmp <SOURCE_DIR>
    PATCH_COMMAND sed -i -e "/^\t&libxmp_loader_xm,$/b" -e "/^\t&libxmp_loader_[a-z0-9_]*,$/d" src/format.c
      COMMAND grep -qx "\t&libxmp_loader_xm," src/format.c
      COMMAND sh -c "! grep -q '^.&libxmp_loader_[a-wyz0-9]' src/format.c"
    BUILD_IN_SOURCE 1
    CONFIGURE_COMMAND ${emenv} emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared
      --enable-static --disable-depackers --disable-prowizard --prefix=${deps}
    BUILD_COMMAND ${emenv} emmake make -j${cores}
    INSTALL_COMMAND ${emenv} emmake make install
    BUILD_BYPRODUCTS ${deps}/lib/libxmp.a
    ${logs})
  add_custom_target(web_deps ALL)
  add_dependencies(web_deps zlib_src libpng_src libxmp_src)
  if(WEB_DEPS_DIR)
    # Copied aside and renamed, so that no build ever sees half a copy.
    add_custom_command(TARGET web_deps POST_BUILD
      COMMAND sh -c "mkdir -p \"$(dirname \"$1\")\" && rm -rf \"$1.partial\" && cp -a \"$0\" \"$1.partial\" && touch \"$1.partial/.complete\" && { mv -T \"$1.partial\" \"$1\" 2>/dev/null || rm -rf \"$1.partial\"; }"
        ${deps} ${WEB_DEPS_DIR}
      VERBATIM)
  endif()
endif()

file(MAKE_DIRECTORY ${deps}/include)
add_library(web_zlib STATIC IMPORTED)
set_target_properties(web_zlib PROPERTIES IMPORTED_LOCATION ${deps}/lib/libz.a)
add_library(web_png STATIC IMPORTED)
set_target_properties(web_png PROPERTIES IMPORTED_LOCATION ${deps}/lib/libpng16.a
  INTERFACE_INCLUDE_DIRECTORIES ${deps}/include INTERFACE_LINK_LIBRARIES web_zlib)
add_library(web_xmp STATIC IMPORTED)
set_target_properties(web_xmp PROPERTIES IMPORTED_LOCATION ${deps}/lib/libxmp.a
  INTERFACE_INCLUDE_DIRECTORIES ${deps}/include)
if(TARGET web_deps)
  add_dependencies(web_zlib web_deps)
  add_dependencies(web_png web_deps)
  add_dependencies(web_xmp web_deps)
endif()
