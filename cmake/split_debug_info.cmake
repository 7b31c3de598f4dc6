# brivo_split_debug_info(<target>): after each link, the target's debug
# information and symbols move to <file>.debug beside it, and the file itself
# keeps only a .gnu_debuglink to that file (its name and checksum), through
# which debuggers and symbolisers find it.
function(brivo_split_debug_info target)
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug
            ${file}
    VERBATIM)
endfunction()
