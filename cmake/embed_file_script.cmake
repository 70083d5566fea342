# Writes a C++ source holding one file's bytes (see EmbedFile.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake")
file(SIZE "${INPUT}" size)
tovik_bytes_as_c_array(bytes "${INPUT}")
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
tovik_write_if_changed("${OUTPUT}" "${text}")
