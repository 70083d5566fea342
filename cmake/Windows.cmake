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
