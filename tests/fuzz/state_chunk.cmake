quelmora_fuzzer(state_chunk_fuzz
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/state_chunk_fuzz.cpp
    LIBS plugin)
