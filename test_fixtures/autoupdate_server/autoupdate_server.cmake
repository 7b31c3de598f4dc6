# The local autoupdate server of the installer's network tests, run on the
# host (python3, not under wine) as one CTest fixture shared by every test
# that calls brivo_use_autoupdate_server. It serves the files of
# AUTOUPDATE_SERVER_PACKAGES_DIR under /packages/ and stops by itself.
include_guard(GLOBAL)

set(AUTOUPDATE_SERVER_DIR ${CMAKE_BINARY_DIR}/test_fixtures/autoupdate_server/run)
set(AUTOUPDATE_SERVER_PACKAGES_DIR
  ${CMAKE_BINARY_DIR}/test_fixtures/autoupdate_server/packages)
set(AUTOUPDATE_SERVER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/autoupdate_server.py)
file(MAKE_DIRECTORY ${AUTOUPDATE_SERVER_PACKAGES_DIR})

add_test(NAME autoupdate_server_start
  COMMAND sh ${CMAKE_SOURCE_DIR}/test_fixtures/test_server_ctl.sh start
          ${AUTOUPDATE_SERVER_SCRIPT} ${AUTOUPDATE_SERVER_DIR}
          --serve-dir ${AUTOUPDATE_SERVER_PACKAGES_DIR})
add_test(NAME autoupdate_server_stop
  COMMAND sh ${CMAKE_SOURCE_DIR}/test_fixtures/test_server_ctl.sh stop
          ${AUTOUPDATE_SERVER_SCRIPT} ${AUTOUPDATE_SERVER_DIR})
set_tests_properties(autoupdate_server_start PROPERTIES
  FIXTURES_SETUP autoupdate_server TIMEOUT 30)
set_tests_properties(autoupdate_server_stop PROPERTIES
  FIXTURES_CLEANUP autoupdate_server TIMEOUT 30)

# brivo_use_autoupdate_server(<test target>): the test runs with the server
# up, reaches it through autoupdate_server_client.h and finds the served
# folder at AUTOUPDATE_SERVER_PACKAGES_DIR (a path of the build tree; see
# testing/build_tree_path.h).
function(brivo_use_autoupdate_server target)
  set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED autoupdate_server)
  target_link_libraries(${target} PRIVATE autoupdate_server_client)
  target_compile_definitions(${target} PRIVATE
    "AUTOUPDATE_SERVER_PACKAGES_DIR=\"${AUTOUPDATE_SERVER_PACKAGES_DIR}\"")
endfunction()

# The tests' side of the server (a Windows library).
if(NOT TARGET autoupdate_server_client)
  add_library(autoupdate_server_client STATIC
    ${CMAKE_CURRENT_LIST_DIR}/autoupdate_server_client.cc)
  target_link_libraries(autoupdate_server_client PUBLIC base wininet)
  target_compile_definitions(autoupdate_server_client PRIVATE
    "AUTOUPDATE_SERVER_PORT_FILE=\"${AUTOUPDATE_SERVER_DIR}/port\"")
endif()
