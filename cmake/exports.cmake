# brivo_plain_exports(<target>): the module's exports keep their plain names;
# a __stdcall function comes out as "RunInstaller", not "RunInstaller@0".
function(brivo_plain_exports target)
  target_link_options(${target} PRIVATE -Wl,--kill-at)
endfunction()
