# velloquin_warnings(target): the warning set every target of ours builds with.
function(velloquin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(VELLOQUIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
