# brivo_test(<name> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable per component, run by CTest under wine.
enable_testing()
function(brivo_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE test_main ${arg_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# brivo_test_fixture_files(<file>...): built files that tests read by their
# bytes (signed installers, packages). The check built_files_hold_no_build_paths
# reads them: their size must not change with the checkout's folder.
function(brivo_test_fixture_files)
  set_property(GLOBAL APPEND PROPERTY BRIVO_TEST_FIXTURE_FILES ${ARGN})
endfunction()
