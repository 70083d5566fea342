# The game library's shared types with the child-process service, the login screen's resources,
# its title bar and the close prompt.
if(WIN32)
  add_library(platform_child_process STATIC platform/windows/child_process.cpp)
  target_link_libraries(platform_child_process PRIVATE platform_win32)
else()
  add_library(platform_child_process STATIC platform/linux/child_process.cpp)
endif()

add_library(tovik_games STATIC src/games/library.cpp)
target_link_libraries(tovik_games PUBLIC platform_child_process engine_log)

# The child-process cases start /bin/sh, /bin/sleep and /bin/true; on Windows the service starts
# the helper processes of platform_windows_tests, which check their exit codes.
tovik_add_test(NAME games_library_tests
  SOURCES tests/games/library_test.cpp tests/games/child_process_test.cpp
  LIBS tovik_games
  LINUX_ONLY ChildProcess.runs_in_its_working_folder_with_the_added_environment_and_reports_the_exit_code
             ChildProcess.try_wait_is_empty_while_running_and_terminate_ends_it_by_signal
             ChildProcess.a_success_exit_reads_as_success)

# The screen's pieces need the interface layer, localisation and the tray's events.
if(NOT TARGET engine_ui OR NOT TARGET tovik_locale_plugin OR NOT TARGET tovik_core_tray)
  return()
endif()

add_library(tovik_login_shell STATIC
  src/ui/login/resources.cpp src/ui/login/close_prompt.cpp src/ui/login/title_bar.cpp)
target_link_libraries(tovik_login_shell PUBLIC tovik_games tovik_base engine_ui tovik_ui_widget_nodes tovik_locale_plugin tovik_core_tray)

tovik_add_test(NAME ui_login_shell_tests
  SOURCES tests/ui/login/resources_test.cpp tests/ui/login/close_prompt_test.cpp tests/ui/login/title_bar_test.cpp
  LIBS tovik_login_shell)

# Draws the prompt with the software renderer on SDL's offscreen driver.
tovik_add_test(NAME ui_login_shell_pixel_tests
  SOURCES tests/ui/login/close_prompt_pixels_test.cpp ${tovik_lsan_suppressions}
  LIBS tovik_login_shell)

# The games plug-in: the library, the subsystem's events and its pending-state resources.
add_library(tovik_games_plugin STATIC src/games/plugin.cpp)
target_link_libraries(tovik_games_plugin PUBLIC tovik_games tovik_session engine_app)

# The login plug-in: the initial load, the screen's root with its title bar, the close prompt.
if(NOT TARGET tovik_states)
  return()
endif()
add_library(tovik_login STATIC src/ui/login/plugin.cpp src/ui/login/initial_load.cpp)
target_link_libraries(tovik_login PUBLIC tovik_login_shell tovik_games_plugin tovik_session tovik_states)

tovik_add_test(NAME ui_login_plugin_tests
  SOURCES tests/ui/login/initial_load_test.cpp tests/ui/login/plugin_test.cpp
  LIBS tovik_login platform_credentials_fake)

# The interface plug-in adds the login plug-in, so its library needs this one.
target_link_libraries(tovik_ui PUBLIC tovik_login)
