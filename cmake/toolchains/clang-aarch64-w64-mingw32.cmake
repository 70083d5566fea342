# Cross build for Windows on ARM64 with clang 14 and the mingw-w64 runtime, linked statically against
# libc++ and the libraries scripts/build-windows-arm64-deps builds. Used both by that script for
# the libraries and by the `windows-arm64` preset for the project. Nothing here runs the programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)

get_filename_component(tovik_repository_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
# The script keeps its prefix outside the work tree under a key taken from the script and this
# file, so both find the same one (or both take TOVIK_WINDOWS_ARM64_PREFIX from the environment).
if(NOT TOVIK_WINDOWS_ARM64_PREFIX AND NOT "$ENV{TOVIK_WINDOWS_ARM64_PREFIX}" STREQUAL "")
    set(TOVIK_WINDOWS_ARM64_PREFIX "$ENV{TOVIK_WINDOWS_ARM64_PREFIX}" CACHE PATH
        "Prefix holding the ARM64 toolchain and libraries (scripts/build-windows-arm64-deps)")
elseif(NOT TOVIK_WINDOWS_ARM64_PREFIX)
    file(READ "${tovik_repository_root}/scripts/build-windows-arm64-deps" tovik_arm64_script)
    file(READ "${CMAKE_CURRENT_LIST_FILE}" tovik_arm64_toolchain)
    string(SHA256 tovik_arm64_key "${tovik_arm64_script}${tovik_arm64_toolchain}")
    string(SUBSTRING "${tovik_arm64_key}" 0 16 tovik_arm64_key)
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(tovik_arm64_cache "$ENV{XDG_CACHE_HOME}/tovik")
    else()
        set(tovik_arm64_cache "$ENV{HOME}/.cache/tovik")
    endif()
    set(TOVIK_WINDOWS_ARM64_PREFIX "${tovik_arm64_cache}/windows-arm64-${tovik_arm64_key}" CACHE PATH
        "Prefix holding the ARM64 toolchain and libraries (scripts/build-windows-arm64-deps)")
endif()
set(tovik_arm64_target "${TOVIK_WINDOWS_ARM64_PREFIX}/sysroot/aarch64-w64-mingw32")

set(CMAKE_C_COMPILER "${TOVIK_WINDOWS_ARM64_PREFIX}/bin/aarch64-w64-mingw32-clang")
set(CMAKE_CXX_COMPILER "${TOVIK_WINDOWS_ARM64_PREFIX}/bin/aarch64-w64-mingw32-clang++")
set(CMAKE_RC_COMPILER "${TOVIK_WINDOWS_ARM64_PREFIX}/bin/aarch64-w64-mingw32-windres")
set(CMAKE_AR "${TOVIK_WINDOWS_ARM64_PREFIX}/bin/aarch64-w64-mingw32-ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${TOVIK_WINDOWS_ARM64_PREFIX}/bin/aarch64-w64-mingw32-ranlib" CACHE FILEPATH "")
# Try-compile projects run this file again: the prefix goes along with them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOVIK_WINDOWS_ARM64_PREFIX)

# Only the target's own headers and libraries: one of the Linux system would compile and then fail
# at link time, or worse, link.
set(CMAKE_FIND_ROOT_PATH "${tovik_arm64_target}")
set(CMAKE_PREFIX_PATH "${tovik_arm64_target}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives only (the platform files reset the suffixes after this file, so they are set
# again after project()).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_FIND_LIBRARY_PREFIXES lib "")
set(CMAKE_PROJECT_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static-libraries.cmake")
set(ZLIB_USE_STATIC_LIBS ON)

set(ENV{PKG_CONFIG_LIBDIR} "${tovik_arm64_target}/lib/pkgconfig:${tovik_arm64_target}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# One self-contained program: the C and C++ runtimes linked in, no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
