# What the scripts that embed files in C++ sources share; included by them in script mode.

# tovik_bytes_as_c_array(<out-var> <file>): the file's bytes as "0x..,0x..," lines of 32, for the
# body of an unsigned char array.
function(tovik_bytes_as_c_array out_var input)
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 32 bytes keep the generated file readable in an editor.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n    " bytes "${bytes}")
  set(${out_var} "${bytes}" PARENT_SCOPE)
endfunction()

# tovik_write_if_changed(<file> <text>): rewrites the file only when its text changes, so that an
# unchanged input does not rebuild what includes it.
function(tovik_write_if_changed output text)
  if(EXISTS "${output}")
    file(READ "${output}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${output}" "${text}")
endfunction()
