# brivo_run_beside_test_server(<test target> <server script> <folder>
#                              [server options...]):
# every test entry that runs the target (and every repetition of it) runs
# through with_test_server.py, beside a python server (on the host, not under
# wine) of its own, started in a fresh folder under <folder> and stopped
# after the run. The test finds the server's port in TEST_SERVER_PORT and
# its folder (port, records) in TEST_SERVER_DIR.
include_guard(GLOBAL)

function(brivo_run_beside_test_server target script folder)
  file(MAKE_DIRECTORY ${folder})
  set(emulator python3 ${CMAKE_SOURCE_DIR}/test_fixtures/with_test_server.py
    ${script} ${folder} ${ARGN} -- ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR "${emulator}")
endfunction()
