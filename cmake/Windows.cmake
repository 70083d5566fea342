# What only the Windows cross build needs. Included from the top-level CMakeLists.txt after the
# dependencies when building for Windows.

# Windows forms of services still being written (the notification-area icon, the device facts).
# Until a file lands here its library is built without it, and the programs that would need it are
# left out of the Windows build: TOVIK_WINDOWS_PENDING names what is missing, empty when complete.
set(TOVIK_WINDOWS_PENDING "")
foreach(service IN ITEMS tray_icon device_facts device_display)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/platform/windows/${service}.cpp)
    list(APPEND TOVIK_WINDOWS_PENDING ${service})
  endif()
endforeach()
if(TOVIK_WINDOWS_PENDING)
  message(STATUS "Windows: not written yet, so the programs needing them are left out: ${TOVIK_WINDOWS_PENDING}")
endif()

# tovik_windows_sources(VAR name...): platform/windows/<name>.cpp for each name that exists.
function(tovik_windows_sources out)
  set(files "")
  foreach(name IN LISTS ARGN)
    if(NOT name IN_LIST TOVIK_WINDOWS_PENDING)
      list(APPEND files platform/windows/${name}.cpp)
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Asio builds for Windows 10's socket interface (without a version it warns, an error here).
target_compile_definitions(tovik_asio INTERFACE _WIN32_WINNT=0x0A00)
target_link_libraries(tovik_asio INTERFACE ws2_32 mswsock)
# FreeType inside SDL_ttf reads gzip-compressed fonts with zlib, which SDL_ttf's package leaves out.
target_link_libraries(PkgConfig::SDL2_TTF INTERFACE ZLIB::ZLIB)
# With optimisation (-O1, see the windows preset) GCC 12 takes the class-specific operator delete
# of Asio's coroutine frames, and the test program that replaces the global operator new with
# malloc, for mismatched pairs; the Linux build at -O0 never sees them.
add_compile_options(-Wno-mismatched-new-delete)
