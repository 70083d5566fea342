# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model, so std::thread and
# std::mutex work), linked statically against the libraries scripts/build-windows-deps puts in its
# prefix. Used both by that script for the libraries and by the `windows` preset for the project.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

get_filename_component(tovik_repository_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(TOVIK_WINDOWS_PREFIX "${tovik_repository_root}/build/windows-deps/prefix" CACHE PATH
    "Prefix holding the cross-built libraries (scripts/build-windows-deps)")

# Only the cross prefix and the toolchain's own runtime: a header or library of the Linux system
# would compile and then fail at link time, or worse, link.
set(CMAKE_FIND_ROOT_PATH "${TOVIK_WINDOWS_PREFIX}" /usr/x86_64-w64-mingw32)
set(CMAKE_PREFIX_PATH "${TOVIK_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives only: an import library (.dll.a) would make the program need a DLL beside it.
# The platform files reset the suffixes after this file, so they are set again after project().
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_FIND_LIBRARY_PREFIXES lib "")
set(CMAKE_PROJECT_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static-libraries.cmake")
# FindZLIB adds ".dll.a" to the suffixes on Windows unless told otherwise.
set(ZLIB_USE_STATIC_LIBS ON)

# pkg-config reads the cross prefix alone and gives the libraries a static link needs.
set(ENV{PKG_CONFIG_LIBDIR} "${TOVIK_WINDOWS_PREFIX}/lib/pkgconfig:${TOVIK_WINDOWS_PREFIX}/share/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# The generated protocol messages exceed COFF's 32768 sections per object without -mbig-obj.
set(CMAKE_C_FLAGS_INIT "-Wa,-mbig-obj")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")
# One self-contained program: the C and C++ runtimes and winpthreads linked in, no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Programs built here run under Wine: ctest and gtest_discover_tests go through this wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR "${tovik_repository_root}/scripts/wine-run")
