# tovik_embed_file(<out-var> INPUT <file> NAME <function> [NAMESPACE <ns>]): generates a C++ source
# defining `std::span<const unsigned char> <ns>::<function>()` with the file's bytes, rebuilt when the
# file changes; the path of the generated source goes into <out-var>.
function(tovik_embed_file out_var)
  cmake_parse_arguments(E "" "INPUT;NAME;NAMESPACE" "" ${ARGN})
  set(output ${CMAKE_BINARY_DIR}/generated/embedded/${E_NAME}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${E_INPUT} -DOUTPUT=${output} -DNAME=${E_NAME} "-DNAMESPACE=${E_NAMESPACE}"
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_file_script.cmake
    DEPENDS ${E_INPUT} ${CMAKE_SOURCE_DIR}/cmake/embed_file_script.cmake ${CMAKE_SOURCE_DIR}/cmake/embed_bytes.cmake
    COMMENT "Embedding ${E_INPUT}"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()
