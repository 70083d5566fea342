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
target_link_libraries(protocol PUBLIC protocol_secret)
if(TARGET protocol_password)
  target_link_libraries(protocol PUBLIC protocol_password)
endif()

add_executable(protocol-dump tools/protocol-dump/main.cpp)
target_link_libraries(protocol-dump PRIVATE protocol)
