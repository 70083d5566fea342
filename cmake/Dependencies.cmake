# Every third-party library comes from Debian (scripts/install-deps). Targets found here are used by
# the folders of the tree.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# Tests written in Python run on the build machine itself. A test command that names an imported
# program (Python3::Interpreter) would be started through the Windows build's emulator, and Wine
# answers 0 for a Unix program whatever it returns: they name the interpreter by its path.
set(TOVIK_PYTHON ${Python3_EXECUTABLE})

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)

if(WIN32)
  # The static SDL libraries from their CMake packages: SDL's pkg-config file would make every
  # program a GUI program entered through SDL_main. Programs keep their own main().
  find_package(SDL2 CONFIG REQUIRED)
  find_package(SDL2_ttf CONFIG REQUIRED)
  add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
  target_link_libraries(PkgConfig::SDL2 INTERFACE SDL2::SDL2-static)
  target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)
  add_library(PkgConfig::SDL2_TTF INTERFACE IMPORTED)
  target_link_libraries(PkgConfig::SDL2_TTF INTERFACE SDL2_ttf::SDL2_ttf-static PkgConfig::SDL2)
  # Without it ICU's headers declare every function as imported from a DLL.
  target_compile_definitions(PkgConfig::ICU INTERFACE U_STATIC_IMPLEMENTATION)
  # The static OpenSSL libraries call into Winsock and the certificate store.
  set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 bcrypt)
else()
  find_package(sdbus-c++ REQUIRED)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  # The current display mode of the device record (RandR outputs and modes).
  pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET xrandr)
  # Bringing our own window to the front, and the tests that look at X windows.
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
endif()

# Header-only libraries.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(tovik_asio INTERFACE)
target_include_directories(tovik_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(tovik_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(tovik_asio INTERFACE Threads::Threads)

find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(tovik_stb INTERFACE)
target_include_directories(tovik_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

# Text shaping with fractional advances (it comes with SDL2_ttf's development package).
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)

# Glyphs are drawn by the glyph index the shaper chose, which SDL_ttf cannot do.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
