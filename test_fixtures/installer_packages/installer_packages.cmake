# brivo_installer_package(<output> PROGRAM <target> [PAYLOAD <file>]
#                         [ALIGNMENT <n>] [SIGNER <name>] [TAMPERED]
#                         [DEPENDS <...>])
# Makes <output> at build time with make_installer_package.sh: the program
# with the payload appended, signed by a fresh certificate of SIGNER (unsigned
# without one). Returns nothing; add <output> to a target's dependencies.
include_guard(GLOBAL)
# Cached: the guard skips this file in every later directory.
set(BRIVO_INSTALLER_PACKAGE_SCRIPT
  ${CMAKE_CURRENT_LIST_DIR}/make_installer_package.sh CACHE INTERNAL "")

function(brivo_installer_package output)
  cmake_parse_arguments(arg "TAMPERED" "PROGRAM;PAYLOAD;ALIGNMENT;SIGNER"
                        "DEPENDS" ${ARGN})
  set(program $<TARGET_FILE:${arg_PROGRAM}>)
  set(depends ${arg_DEPENDS} ${arg_PROGRAM} ${BRIVO_INSTALLER_PACKAGE_SCRIPT}
      ${CMAKE_SOURCE_DIR}/desktop/product/make_signed_fixtures.sh
      ${CMAKE_SOURCE_DIR}/desktop/launcher/installer/package_fetcher/append_payload.py)
  set(payload -)
  if(arg_PAYLOAD)
    set(payload ${arg_PAYLOAD})
    list(APPEND depends ${arg_PAYLOAD})
  endif()
  set(alignment 1)
  if(arg_ALIGNMENT)
    set(alignment ${arg_ALIGNMENT})
  endif()
  set(signer -)
  if(arg_SIGNER)
    set(signer ${arg_SIGNER})
  endif()
  set(variant signed_leaf)
  if(arg_TAMPERED)
    set(variant tampered)
  endif()
  get_filename_component(name ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND bash ${BRIVO_INSTALLER_PACKAGE_SCRIPT} ${program} ${payload}
            ${alignment} ${signer} ${output} ${variant}
    DEPENDS ${depends}
    COMMENT "Making the installer package ${name}"
    VERBATIM)
  brivo_test_fixture_files(${output})
endfunction()
