# Included after every project() of the cross build (CMAKE_PROJECT_INCLUDE of the mingw-w64
# toolchain): CMake's Windows platform files put ".dll.a" first among the library suffixes once the
# toolchain file has run, so a find_library of "z" or "pthread" would take the import library and
# the program would need the DLL beside it. Static archives only.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
