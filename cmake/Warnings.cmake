# One warning set for every target of the project; warnings are kept at zero.
add_compile_options(
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Wimplicit-fallthrough -Wformat=2)
option(LAUNCHER_WERROR "Treat warnings as errors" ON)
if(LAUNCHER_WERROR)
  add_compile_options(-Werror)
endif()
# GCC 12 at -O3 reports impossible overlapping copies inside libstdc++'s own string
# concatenation (a known false positive of that compiler); only the Release build sees them.
add_compile_options(
  "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<CONFIG:Release>>:-Wno-restrict>")
