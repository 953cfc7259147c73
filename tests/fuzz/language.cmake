# Fuzz target of the language file: the offered languages and the text fallback chains.
launcher_fuzzer(language_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/language_fuzz.cpp)
