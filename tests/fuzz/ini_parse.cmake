quelmora_fuzzer(ini_parse_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ini_parse_fuzz.cpp LIBS host)
