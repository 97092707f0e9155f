quelmora_fuzzer(settings_files_fuzz
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_files_fuzz.cpp
    LIBS ui)
