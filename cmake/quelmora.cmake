# Measurement and pixel code runs optimised in every build type: a Debug build must still keep
# up with live audio and 60 frames per second. Never -ffast-math: NaN and infinity handling matters.
function(quelmora_optimise target)
  target_compile_options(${target} PRIVATE -O2)
endfunction()

# A GoogleTest program from the listed sources, registered with CTest.
function(quelmora_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QUELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# A libFuzzer target; built only in the fuzz configuration (clang).
function(quelmora_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
endfunction()

# Adds every sub-folder that has a CMakeLists.txt, so areas can be added without touching this.
function(quelmora_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
