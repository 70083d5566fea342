# The launcher program and the shell pieces that need the whole tree: the core plug-in, the window
# icon and the entry.
add_library(tovik_shell STATIC src/core/core_plugin.cpp src/core/paths.cpp)
target_link_libraries(tovik_shell PUBLIC tovik_core_tray tovik_core_shell tovik_core_uninstall tovik_locale_plugin
                                         core_device_info_plugin tovik_states engine_window engine_ui engine_image
                                         platform_private_file tovik_launcher_icon tovik_ui)

# The program needs every service (TOVIK_WINDOWS_PENDING: some are not written for Windows yet).
if(TOVIK_WINDOWS_PENDING)
  return()
endif()
add_executable(tovik_launcher src/main/main.cpp)
# The program finds its fonts and images in "assets" beside it, as in an installed copy.
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/assets ${CMAKE_BINARY_DIR}/assets SYMBOLIC)
target_link_libraries(tovik_launcher PRIVATE tovik_shell tovik_games_plugin tovik_login tovik_networking platform_credentials)

# The built program in its own processes; a session bus of its own for the tray, an X server of its
# own for the window, and the machine-wide instance names held alone.
if(NOT WIN32)
add_executable(launcher_process_tests tests/main/launcher_process_test.cpp)
target_link_libraries(launcher_process_tests PRIVATE platform_shell PkgConfig::XCB GTest::gtest GTest::gtest_main)
target_compile_definitions(launcher_process_tests PRIVATE TOVIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(launcher_process_tests tovik_launcher tray-host)
add_test(NAME launcher_process_tests COMMAND env -u DISPLAY dbus-run-session -- $<TARGET_FILE:launcher_process_tests>)
# Started from the repository root, as scripts/run starts it: the fonts and images are found from there.
set_tests_properties(launcher_process_tests PROPERTIES TIMEOUT 180 RESOURCE_LOCK "launcher_instance;show_request_event"
                                                       WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})

# The recorded path is checked against /proc/self/exe below an XDG data folder.
tovik_add_test(NAME core_paths_tests SOURCES tests/core/paths_test.cpp LIBS tovik_shell)
endif()
