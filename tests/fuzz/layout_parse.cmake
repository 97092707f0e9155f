quelmora_fuzzer(layout_parse_fuzz
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/layout_parse_fuzz.cpp
    LIBS ui)
