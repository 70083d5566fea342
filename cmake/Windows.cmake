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
