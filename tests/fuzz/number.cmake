# Fuzz target of the leading-number reader of settings and version texts.
launcher_fuzzer(number_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/number_fuzz.cpp)
