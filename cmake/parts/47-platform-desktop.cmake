# Desktop services of the shell: the notification-area icon (StatusNotifierItem on the session
# bus) and bringing our own window to the front (X11), with the test host for the icon.
if(WIN32)
  tovik_windows_sources(tovik_desktop_sources tray_icon window_activation)
  add_library(platform_desktop STATIC ${tovik_desktop_sources})
  target_link_libraries(platform_desktop PUBLIC Threads::Threads PRIVATE platform_win32 user32 gdi32 shell32)
  return()
endif()

pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)

add_library(platform_desktop STATIC platform/${tovik_os}/tray_icon.cpp platform/${tovik_os}/window_activation.cpp)
target_link_libraries(platform_desktop PUBLIC Threads::Threads PRIVATE SDBusCpp::sdbus-c++ PkgConfig::XCB)

add_executable(tray-host tools/tray-host/main.cpp)
target_link_libraries(tray-host PRIVATE SDBusCpp::sdbus-c++)

# The icon tests need a session bus of their own, so the program runs under dbus-run-session.
add_executable(platform_tray_tests tests/platform/tray_icon_test.cpp)
target_link_libraries(platform_tray_tests PRIVATE platform_desktop platform_shell GTest::gtest GTest::gtest_main)
target_compile_definitions(platform_tray_tests PRIVATE TOVIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(platform_tray_tests tray-host)
add_test(NAME platform_tray_tests COMMAND dbus-run-session -- $<TARGET_FILE:platform_tray_tests>)
set_tests_properties(platform_tray_tests PROPERTIES TIMEOUT 120)

tovik_add_test(NAME platform_window_activation_tests SOURCES tests/platform/window_activation_test.cpp
               LIBS platform_desktop PkgConfig::XCB)
