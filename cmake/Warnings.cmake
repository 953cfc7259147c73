# One warning set for every target of the project; warnings are kept at zero.
add_compile_options(
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Wimplicit-fallthrough -Wformat=2)
option(LAUNCHER_WERROR "Treat warnings as errors" ON)
if(LAUNCHER_WERROR)
  add_compile_options(-Werror)
endif()
