quelmora_fuzzer(nanovg_draw_fuzz
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nanovg_draw_fuzz.cpp
    LIBS nanovg)
target_compile_definitions(nanovg_draw_fuzz PRIVATE
    QUELMORA_SOURCE_DIR_FALLBACK="${PROJECT_SOURCE_DIR}")
