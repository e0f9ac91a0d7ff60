# velloquin_embed_texts(TARGET target HEADER name.h TEXTS name file name file ...)
#
# Writes the header `name.h` into the build tree, holding each text file's
# bytes, exactly as they are, as
#   inline constexpr std::string_view name = R"velloquin_text(...)velloquin_text";
# and puts it on the include path of `target`. The files are read when CMake
# runs; editing one makes the next build run CMake again. The header is only
# rewritten when its content changes.
function(velloquin_embed_texts)
  cmake_parse_arguments(E "" "TARGET;HEADER" "TEXTS" ${ARGN})
  list(LENGTH E_TEXTS count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "velloquin_embed_texts: TEXTS takes pairs of name and file")
  endif()

  set(delimiter "velloquin_text")
  set(content "// Made by velloquin_embed_texts from the files named below; do not edit.\n")
  string(APPEND content "#pragma once\n\n#include <string_view>\n\nnamespace velloquin::embedded {\n")
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET E_TEXTS ${i} name)
    list(GET E_TEXTS ${j} file)
    file(READ "${file}" text)
    string(FIND "${text}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${file} holds )${delimiter}\", which would end its raw string early")
    endif()
    file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${file}")
    string(APPEND content "\n// ${shown}\n")
    string(APPEND content "inline constexpr std::string_view ${name} = R\"${delimiter}(${text})${delimiter}\";\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  endforeach()
  string(APPEND content "\n}  // namespace velloquin::embedded\n")

  set(folder "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  # Written beside and copied over only when different, so that an unchanged
  # header does not make its includers build again.
  file(WRITE "${folder}/${E_HEADER}.new" "${content}")
  configure_file("${folder}/${E_HEADER}.new" "${folder}/${E_HEADER}" COPYONLY)
  target_include_directories(${E_TARGET} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
