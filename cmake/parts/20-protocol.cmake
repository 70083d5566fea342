# The game protocol library: generated message types, the generic columnar codec, the printed form.
# Pure code: no engine, no platform, no I/O.
file(GLOB tovik_protocol_schemas CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/protocol/schema/*.schema)
set(tovik_protocol_gen_dir ${CMAKE_BINARY_DIR}/generated)
set(tovik_protocol_header ${tovik_protocol_gen_dir}/protocol/messages.hpp)
add_custom_command(
  OUTPUT ${tovik_protocol_header}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/protocol/generate.py ${tovik_protocol_header}
          ${tovik_protocol_schemas}
  DEPENDS ${CMAKE_SOURCE_DIR}/protocol/generate.py ${tovik_protocol_schemas}
  COMMENT "Generating protocol/messages.hpp from the protocol schemas"
  VERBATIM)
add_custom_target(protocol_messages DEPENDS ${tovik_protocol_header})

add_library(protocol STATIC
  protocol/wire.cpp
  protocol/format.cpp
  protocol/messages.cpp
  ${tovik_protocol_header})
add_dependencies(protocol protocol_messages)
target_include_directories(protocol PUBLIC ${tovik_protocol_gen_dir})
target_link_libraries(protocol PUBLIC tovik_base)
if(TARGET protocol_password)
  target_link_libraries(protocol PUBLIC protocol_password)
endif()

add_executable(protocol-dump tools/protocol-dump/main.cpp)
target_link_libraries(protocol-dump PRIVATE protocol)

tovik_add_test(NAME protocol_tests
  SOURCES tests/protocol/wire_test.cpp tests/protocol/vectors_test.cpp tests/protocol/round_trip_test.cpp
          tests/protocol/messages_test.cpp
  LIBS protocol)
target_compile_definitions(protocol_tests PRIVATE TOVIK_VECTOR_DIR="${CMAKE_SOURCE_DIR}/tests/protocol/vectors")

add_test(NAME protocol_generator_tests
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/protocol/generator_test.py)

# The decoder under libFuzzer, built with clang apart from this build; bounded in time and memory.
find_program(TOVIK_FUZZ_CXX NAMES clang++ clang++-14)
if(TOVIK_FUZZ_CXX)
  add_test(NAME protocol_fuzz
           COMMAND ${CMAKE_SOURCE_DIR}/tools/protocol-fuzz/run.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_BINARY_DIR}/protocol-fuzz 60)
  set_tests_properties(protocol_fuzz PROPERTIES LABELS fuzz TIMEOUT 900
                       ENVIRONMENT "FUZZ_CXX=${TOVIK_FUZZ_CXX}")
endif()

tovik_add_benchmark(NAME protocol_bench SOURCES bench/protocol/protocol_bench.cpp LIBS protocol)

# Its own program: it replaces the global allocation functions.
tovik_add_test(NAME protocol_allocation_tests SOURCES tests/protocol/allocation_test.cpp LIBS protocol)
add_test(NAME protocol_dump_tests
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/protocol/protocol_dump_test.py
                 $<TARGET_FILE:protocol-dump>)
