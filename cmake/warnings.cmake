# velloquin_warnings(target): the warning set every target of ours builds with.
function(velloquin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  # GCC 12 at -O3 reports -Wrestrict inside std::string's own code
  # (GCC bug 105329), a false alarm that would fail optimized builds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(VELLOQUIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
