# Fuzz target of the text decoders and the code-page converters under them.
launcher_fuzzer(decode_text_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/decode_text_fuzz.cpp)
