# Fuzz target of the profile-string engine: random files parsed, read and rewritten.
launcher_fuzzer(ini_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_fuzz.cpp)
