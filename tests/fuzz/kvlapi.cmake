# Fuzz targets of the support library, reached through the launcher's loader.
launcher_fuzzer(pak_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/pak_fuzz.cpp)
launcher_fuzzer(xml_pick_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_pick_fuzz.cpp)
