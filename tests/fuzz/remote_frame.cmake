quelmora_fuzzer(remote_frame_fuzz
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/remote_frame_fuzz.cpp
    LIBS plugin_remote)
