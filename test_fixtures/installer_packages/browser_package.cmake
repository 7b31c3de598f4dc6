# brivo_browser_package(<output exe> LIBRARY <installer library target>
#                       [SIGNER <name>])
# Makes <output exe> at build time: a downloadable installer package as the
# autoupdate server serves it, a fake package executable (it answers the
# version probes) carrying the 7z of a small browser package whose own
# installer runs LIBRARY (see make_browser_package.sh). Signed by a fresh
# certificate of SIGNER, by default the test host's expected signer.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/installer_packages.cmake)
# Cached: the guard skips this file in every later directory.
set(BRIVO_BROWSER_PACKAGE_SCRIPT
  ${CMAKE_CURRENT_LIST_DIR}/make_browser_package.sh CACHE INTERNAL "")

function(brivo_browser_package output)
  cmake_parse_arguments(arg "" "LIBRARY;SIGNER" "" ${ARGN})
  set(signer "Brivo Software AS")
  if(arg_SIGNER)
    set(signer ${arg_SIGNER})
  endif()
  set(archive ${output}.7z)
  add_custom_command(OUTPUT ${archive}
    COMMAND bash ${BRIVO_BROWSER_PACKAGE_SCRIPT}
            $<TARGET_FILE:package_installer_host>
            $<TARGET_FILE:${arg_LIBRARY}> ${archive}
    DEPENDS ${BRIVO_BROWSER_PACKAGE_SCRIPT} package_installer_host
            ${arg_LIBRARY}
    COMMENT "Making the browser package of ${output}"
    VERBATIM)
  brivo_installer_package(${output} PROGRAM fake_package_current
    PAYLOAD ${archive} ALIGNMENT 8 SIGNER ${signer})
endfunction()
