# Imported targets for the prebuilt dependencies (see scripts/build_deps.sh).
set(BRIVO_DEPS_DIR "$ENV{BRIVO_DEPS_DIR}")
if(NOT BRIVO_DEPS_DIR)
  set(BRIVO_DEPS_DIR /var/cache/brivo-deps)
endif()

function(brivo_import_static name lib)
  set(root ${BRIVO_DEPS_DIR}/${name})
  if(NOT EXISTS ${root}/lib/${lib})
    message(FATAL_ERROR "${root}/lib/${lib} is missing: run scripts/setup.sh")
  endif()
  add_library(deps::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(deps::${name} PROPERTIES
    IMPORTED_LOCATION ${root}/lib/${lib}
    INTERFACE_INCLUDE_DIRECTORIES ${root}/include)
endfunction()

find_library(ZLIB_STATIC libz.a REQUIRED)
find_path(ZLIB_INCLUDE zlib.h REQUIRED)
add_library(deps::zlib STATIC IMPORTED GLOBAL)
set_target_properties(deps::zlib PROPERTIES
  IMPORTED_LOCATION ${ZLIB_STATIC} INTERFACE_INCLUDE_DIRECTORIES ${ZLIB_INCLUDE})

brivo_import_static(minizip libminizip.a)
set_property(TARGET deps::minizip APPEND PROPERTY INTERFACE_LINK_LIBRARIES deps::zlib)
brivo_import_static(lzma_sdk liblzma_sdk.a)
brivo_import_static(openssl libcrypto.a)
set_property(TARGET deps::openssl APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32)

# GoogleTest and GoogleMock from Debian's sources, built for the target.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
