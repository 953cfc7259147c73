# Fuzz target of the icon-directory reader behind the window's icon choice.
launcher_fuzzer(icon_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/icon_fuzz.cpp)
