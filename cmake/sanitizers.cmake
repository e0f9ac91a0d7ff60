# With VELLOQUIN_SANITIZE every target is built with ASan and UBSan, and any
# UBSan finding aborts the program so that a test fails on it.
if(VELLOQUIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
