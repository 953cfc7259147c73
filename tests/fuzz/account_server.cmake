# Fuzz target of the account server's request parser and handler.
launcher_fuzzer(account_server_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_server_fuzz.cpp
  LIBS account_server_core)
