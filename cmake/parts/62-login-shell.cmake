# The game library's shared types with the child-process service, the login screen's resources,
# its title bar and the close prompt.
add_library(platform_child_process STATIC platform/linux/child_process.cpp)

add_library(tovik_games STATIC src/games/library.cpp)
target_link_libraries(tovik_games PUBLIC platform_child_process engine_log)

tovik_add_test(NAME games_library_tests
  SOURCES tests/games/library_test.cpp tests/games/child_process_test.cpp
  LIBS tovik_games)

# The screen's pieces need the interface layer, localisation and the tray's events.
if(NOT TARGET engine_ui OR NOT TARGET tovik_locale_plugin OR NOT TARGET tovik_core_tray)
  return()
endif()

add_library(tovik_login_shell STATIC
  src/ui/login/resources.cpp src/ui/login/close_prompt.cpp src/ui/login/title_bar.cpp src/ui/login/forms.cpp
  src/ui/login/language_picker.cpp)
target_link_libraries(tovik_login_shell PUBLIC tovik_games tovik_base engine_ui tovik_ui_widget_nodes tovik_locale_plugin tovik_core_tray
                                               tovik_cjk_font tovik_networking tovik_networking_legal)

tovik_add_test(NAME ui_login_shell_tests
  SOURCES tests/ui/login/resources_test.cpp tests/ui/login/close_prompt_test.cpp tests/ui/login/title_bar_test.cpp
  LIBS tovik_login_shell)

# Draws the prompt with the software renderer on SDL's offscreen driver.
tovik_add_test(NAME ui_login_shell_pixel_tests
  SOURCES tests/ui/login/close_prompt_pixels_test.cpp tests/engine/window/lsan_suppressions.cpp
  LIBS tovik_login_shell)

# The games plug-in: the library, the subsystem's events and its pending-state resources.
add_library(tovik_games_plugin STATIC src/games/plugin.cpp)
target_link_libraries(tovik_games_plugin PUBLIC tovik_games tovik_session engine_app)

# The login plug-in: the initial load, the screen's root with its title bar, the close prompt.
if(NOT TARGET tovik_states)
  return()
endif()
add_library(tovik_login STATIC src/ui/login/plugin.cpp src/ui/login/initial_load.cpp src/ui/login/screen.cpp
  src/ui/login/form_switching.cpp)
target_link_libraries(tovik_login PUBLIC tovik_login_shell tovik_games_plugin tovik_session tovik_states tovik_core_shell)

tovik_add_test(NAME ui_login_plugin_tests
  SOURCES tests/ui/login/initial_load_test.cpp tests/ui/login/plugin_test.cpp tests/ui/login/screen_test.cpp
  LIBS tovik_login platform_credentials_fake)

# The interface plug-in adds the login plug-in, so its library needs this one.
target_link_libraries(tovik_ui PUBLIC tovik_login)

# The whole screen drawn with the real fonts on SDL's offscreen driver.
if(TARGET tovik_ui)
  tovik_add_test(NAME ui_login_screen_pixel_tests
    SOURCES tests/ui/login/screen_pixels_test.cpp tests/engine/window/lsan_suppressions.cpp
    LIBS tovik_ui tovik_login platform_credentials_fake)
endif()
