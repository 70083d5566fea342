# Writes a C++ source holding one file's bytes (see EmbedFile.cmake).
file(READ "${INPUT}" hex HEX)
file(SIZE "${INPUT}" size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n    " bytes "${bytes}")
set(open_ns "")
set(close_ns "")
if(NAMESPACE)
  set(open_ns "namespace ${NAMESPACE} {\n")
  set(close_ns "}  // namespace ${NAMESPACE}\n")
endif()
set(text "// Generated from ${INPUT}; do not edit.
#include <span>

${open_ns}namespace {
const unsigned char data[] = {
    ${bytes}0};
}  // namespace

std::span<const unsigned char> ${NAME}() { return {data, ${size}}; }
${close_ns}")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
