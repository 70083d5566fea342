# What only the Windows cross build needs. Included from the top-level CMakeLists.txt after the
# dependencies when building for Windows.

# Asio builds for Windows 10's socket interface (without a version it warns, an error here).
# It waits for sockets with select() rather than completion ports: the TLS library reads and writes
# the socket itself, so Asio would only wait for readiness, which on completion ports is a zero-byte
# overlapped receive. Under Wine that path corrupted the heap and crashed the Wine server when many
# connections were opened and cancelled at once; select() serves the launcher's one or two
# connections just as well.
target_compile_definitions(tovik_asio INTERFACE _WIN32_WINNT=0x0A00 ASIO_DISABLE_IOCP)
target_link_libraries(tovik_asio INTERFACE ws2_32 mswsock)
# FreeType inside SDL_ttf reads gzip-compressed fonts with zlib, which SDL_ttf's package leaves out.
target_link_libraries(PkgConfig::SDL2_TTF INTERFACE ZLIB::ZLIB)
# With optimisation (-O1, see the windows preset) GCC 12 takes the class-specific operator delete
# of Asio's coroutine frames, and the test program that replaces the global operator new with
# malloc, for mismatched pairs; the Linux build at -O0 never sees them. Clang has no such warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-mismatched-new-delete)
endif()

# The Windows programs a player starts (the launcher and the stand-in game client) are GUI programs
# (no console opens beside them when the shell starts them) with the resources a Windows program
# has: the manifest of cmake/windows, the window icon as the program's icon, and version
# information. scripts/check-pe-program checks each of them.
#
enable_language(RC)
# The icon is made at build time from the window icon's image, never kept in the sources.
find_program(TOVIK_IMAGE_CONVERT NAMES convert-im6.q16 convert REQUIRED)
set(TOVIK_PROGRAM_ICON ${CMAKE_BINARY_DIR}/resources/program.ico)
add_custom_command(
  OUTPUT ${TOVIK_PROGRAM_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources
  COMMAND ${TOVIK_IMAGE_CONVERT} ${PROJECT_SOURCE_DIR}/assets/images/icon.png -background none
          -define icon:auto-resize=256,64,48,32,24,16 ${TOVIK_PROGRAM_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/assets/images/icon.png
  COMMENT "Making the program icon from assets/images/icon.png" VERBATIM)
add_custom_target(tovik_program_icon DEPENDS ${TOVIK_PROGRAM_ICON})

# tovik_windows_program(TARGET DESCRIPTION text [VERSION x.y.z])
function(tovik_windows_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION;VERSION" "")
  if(NOT arg_VERSION)
    set(arg_VERSION ${PROJECT_VERSION})
  endif()
  string(REGEX MATCHALL "[0-9]+" parts "${arg_VERSION}")
  list(APPEND parts 0 0 0)
  list(SUBLIST parts 0 4 parts)
  list(JOIN parts "," tovik_rc_version_commas)
  list(JOIN parts "." tovik_rc_version_dotted)
  set(tovik_rc_version ${arg_VERSION})
  set(tovik_rc_description ${arg_DESCRIPTION})
  get_target_property(file ${target} OUTPUT_NAME)
  if(NOT file)
    set(file ${target})
  endif()
  set(tovik_rc_internal ${file})
  set(tovik_rc_file ${file}.exe)
  string(REGEX REPLACE "[^A-Za-z0-9]+" "." tovik_rc_identity "Tovik.${file}")
  set(tovik_rc_icon ${TOVIK_PROGRAM_ICON})
  set(dir ${CMAKE_BINARY_DIR}/resources/${target})
  set(tovik_rc_manifest ${dir}/program.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in ${tovik_rc_manifest} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${dir}/program.rc @ONLY)
  set_source_files_properties(${dir}/program.rc PROPERTIES
    OBJECT_DEPENDS "${TOVIK_PROGRAM_ICON};${tovik_rc_manifest}")
  target_sources(${target} PRIVATE ${dir}/program.rc)
  add_dependencies(${target} tovik_program_icon)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()
