# Fuzz target of the update check's text rules (addresses, versions, tags).
launcher_fuzzer(update_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_fuzz.cpp)
