# The local autoupdate server of the installer's network tests, run on the
# host (python3, not under wine). Every test entry that calls
# brivo_use_autoupdate_server runs through with_test_server.py, which starts
# a server of the entry's own on a free port for exactly the entry's run
# (also for each repetition of it) and stops it afterwards: no entry shares a
# server, its faults or its settings with another. It serves the files of
# AUTOUPDATE_SERVER_PACKAGES_DIR under /packages/.
include_guard(GLOBAL)
include(${CMAKE_SOURCE_DIR}/test_fixtures/test_server.cmake)

set(AUTOUPDATE_SERVER_DIR ${CMAKE_BINARY_DIR}/test_fixtures/autoupdate_server/run)
set(AUTOUPDATE_SERVER_PACKAGES_DIR
  ${CMAKE_BINARY_DIR}/test_fixtures/autoupdate_server/packages)
set(AUTOUPDATE_SERVER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/autoupdate_server.py)
file(MAKE_DIRECTORY ${AUTOUPDATE_SERVER_DIR} ${AUTOUPDATE_SERVER_PACKAGES_DIR})

# brivo_use_autoupdate_server(<test target>): every test entry that runs the
# target runs with a server of its own, reaches it through
# autoupdate_server_client.h and finds the served folder at
# AUTOUPDATE_SERVER_PACKAGES_DIR (a path of the build tree; see
# testing/build_tree_path.h). By hand:
#   python3 test_fixtures/with_test_server.py \
#     test_fixtures/autoupdate_server/autoupdate_server.py /tmp/server \
#     --serve-dir out/build/test_fixtures/autoupdate_server/packages \
#     -- scripts/wine_run.sh out/build/.../<test>.exe
function(brivo_use_autoupdate_server target)
  brivo_run_beside_test_server(${target} ${AUTOUPDATE_SERVER_SCRIPT}
    ${AUTOUPDATE_SERVER_DIR} --serve-dir ${AUTOUPDATE_SERVER_PACKAGES_DIR})
  target_link_libraries(${target} PRIVATE autoupdate_server_client)
  target_compile_definitions(${target} PRIVATE
    "AUTOUPDATE_SERVER_PACKAGES_DIR=\"${AUTOUPDATE_SERVER_PACKAGES_DIR}\"")
endfunction()

# The tests' side of the server (a Windows library).
if(NOT TARGET autoupdate_server_client)
  add_library(autoupdate_server_client STATIC
    ${CMAKE_CURRENT_LIST_DIR}/autoupdate_server_client.cc)
  target_link_libraries(autoupdate_server_client PUBLIC base wininet)
endif()
