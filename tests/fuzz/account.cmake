# Fuzz target of the reply decoder and the packet reader.
launcher_fuzzer(reply_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/reply_fuzz.cpp)
