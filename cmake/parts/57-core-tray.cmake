# The tray and activation threads of the shell.
tovik_embed_file(tovik_icon_cpp INPUT ${CMAKE_SOURCE_DIR}/assets/images/icon.png NAME launcher_icon_png NAMESPACE tovik)
add_library(tovik_launcher_icon STATIC ${tovik_icon_cpp})

add_library(tovik_core_tray STATIC src/core/tray.cpp)
target_link_libraries(tovik_core_tray PUBLIC engine_app engine_window platform_shell platform_desktop engine_image engine_log tovik_launcher_icon)

# Needs a session bus of its own for the icon, and the test host that plays the notification area.
if(NOT WIN32)
add_executable(core_tray_threads_tests tests/core/tray_threads_test.cpp)
target_link_libraries(core_tray_threads_tests PRIVATE tovik_core_tray tovik_launcher_icon GTest::gtest GTest::gtest_main)
target_compile_definitions(core_tray_threads_tests PRIVATE TOVIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(core_tray_threads_tests tray-host)
add_test(NAME core_tray_threads_tests
         COMMAND env -u DISPLAY dbus-run-session -- $<TARGET_FILE:core_tray_threads_tests>)
set_tests_properties(core_tray_threads_tests PROPERTIES TIMEOUT 120 LABELS threads)
tovik_thread_test(core_tray_threads_tests)
endif()

# Each case creates the launcher's show-request event, a per-user name: one at a time.
if(NOT TOVIK_WINDOWS_PENDING)
  tovik_add_test(NAME core_window_requests_tests SOURCES tests/core/window_requests_test.cpp LIBS tovik_core_tray
                 LOCKS show_request_event LABELS threads)
endif()
