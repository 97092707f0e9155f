quelmora_fuzzer(interface_model_fuzz
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/interface_model_fuzz.cpp
    LIBS ui)
