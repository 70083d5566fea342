# The game protocol library: generated message types, the generic columnar codec, the printed form.
# Pure code: no engine, no platform, no I/O.
file(GLOB tovik_protocol_schemas CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/protocol/schema/*.schema)
set(tovik_protocol_gen_dir ${CMAKE_BINARY_DIR}/generated)
set(tovik_protocol_header ${tovik_protocol_gen_dir}/protocol/messages.hpp)
set(tovik_protocol_families_header ${tovik_protocol_gen_dir}/protocol/message_families.hpp)
# One translation unit per schema file, and one round-trip test per schema file (configuring fails
# when a family has none), so that the codec of every message never compiles in one piece.
set(tovik_protocol_family_sources)
set(tovik_protocol_round_trip_tests)
foreach(schema ${tovik_protocol_schemas})
  get_filename_component(family ${schema} NAME_WE)
  list(APPEND tovik_protocol_family_sources ${tovik_protocol_gen_dir}/protocol/messages_${family}.cpp)
  list(APPEND tovik_protocol_round_trip_tests tests/protocol/round_trip/${family}_test.cpp)
endforeach()
add_custom_command(
  OUTPUT ${tovik_protocol_header} ${tovik_protocol_families_header} ${tovik_protocol_family_sources}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/protocol/generate.py ${tovik_protocol_header}
          ${tovik_protocol_schemas}
  DEPENDS ${CMAKE_SOURCE_DIR}/protocol/generate.py ${tovik_protocol_schemas}
  COMMENT "Generating protocol/messages.hpp and its family sources from the protocol schemas"
  VERBATIM)
add_custom_target(protocol_messages DEPENDS ${tovik_protocol_header} ${tovik_protocol_families_header})

add_library(protocol STATIC
  protocol/wire.cpp
  protocol/format.cpp
  protocol/messages.cpp
  ${tovik_protocol_family_sources}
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
  SOURCES tests/protocol/wire_test.cpp tests/protocol/vectors_test.cpp tests/protocol/messages_test.cpp
          tests/protocol/round_trip/sequences_test.cpp
          ${tovik_protocol_round_trip_tests}
  LIBS protocol)
target_compile_definitions(protocol_tests PRIVATE TOVIK_VECTOR_DIR="${CMAKE_SOURCE_DIR}/tests/protocol/vectors")

add_test(NAME protocol_generator_tests
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/protocol/generator_test.py)

# The decoder under libFuzzer, built with clang apart from this build; bounded in time and memory.
find_program(TOVIK_FUZZ_CXX NAMES clang++ clang++-14)
if(TOVIK_FUZZ_CXX AND NOT CMAKE_CROSSCOMPILING)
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
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:protocol-dump>)
