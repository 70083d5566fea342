# The launcher's interface toolkit: text-box editing and display rules, undo history, the eye
# icons, countdowns, pointer icons, the Japanese font switch, the theme and the widget systems.

# Rules of the widgets that need neither window nor nodes.
add_library(tovik_ui_widget_rules STATIC
  src/ui/widgets/text_input.cpp src/ui/widgets/input_display.cpp src/ui/widgets/history.cpp
  src/ui/widgets/countdown.cpp src/ui/widgets/cursor.cpp src/ui/widgets/eye_icon.cpp)
target_link_libraries(tovik_ui_widget_rules PUBLIC tovik_base engine_window fmt::fmt)

tovik_add_test(NAME ui_widget_rules_tests
  SOURCES tests/ui/widgets/text_input_test.cpp tests/ui/widgets/input_display_test.cpp
          tests/ui/widgets/history_test.cpp tests/ui/widgets/countdown_cursor_test.cpp
          tests/ui/widgets/eye_icon_test.cpp
  LIBS tovik_ui_widget_rules)

# The widget systems on the application framework.
add_library(tovik_ui_widgets STATIC src/ui/widgets/input_systems.cpp)
target_link_libraries(tovik_ui_widgets PUBLIC tovik_ui_widget_rules engine_app)

tovik_add_test(NAME ui_widgets_tests
  SOURCES tests/ui/widgets/input_systems_test.cpp
  LIBS tovik_ui_widgets)

# The node-bound widgets and the plug-in need the interface layer's nodes.
if(TARGET engine_ui)
  add_library(tovik_ui_widget_nodes STATIC
    src/ui/widgets/text_input_nodes.cpp src/ui/widgets/password_toggle.cpp src/ui/widgets/buttons.cpp
    src/ui/widgets/notifications.cpp src/ui/widgets/overlay.cpp src/ui/widgets/plugin.cpp)
  target_link_libraries(tovik_ui_widget_nodes PUBLIC tovik_ui_widgets engine_ui)

  tovik_add_test(NAME ui_widget_nodes_tests
    SOURCES tests/ui/widgets/widgets_plugin_test.cpp tests/engine/window/lsan_suppressions.cpp
    LIBS tovik_ui_widget_nodes)
endif()

add_library(tovik_cjk_font STATIC src/core/cjk_font.cpp)
target_link_libraries(tovik_cjk_font PUBLIC engine_ui_text engine_log)

tovik_add_test(NAME core_cjk_font_tests SOURCES tests/core/cjk_font_test.cpp LIBS tovik_cjk_font)

# The theme, the interface plug-in, the Japanese font switch on the texts and the language picker.
if(TARGET engine_ui AND TARGET tovik_locale_plugin)
  add_library(tovik_ui STATIC src/ui/theme.cpp src/ui/ui_plugin.cpp
                              src/core/cjk_font_system.cpp src/ui/window_icon.cpp)
  target_link_libraries(tovik_ui PUBLIC tovik_ui_widget_nodes tovik_cjk_font tovik_locale_plugin engine_ui
                                        engine_image tovik_launcher_icon)

  tovik_add_test(NAME ui_tests
    SOURCES tests/ui/ui_plugin_test.cpp tests/engine/window/lsan_suppressions.cpp
    LIBS tovik_ui)
  tovik_add_test(NAME ui_screenshot_tests
    SOURCES tests/ui/screenshot_test.cpp tests/engine/window/lsan_suppressions.cpp
    LIBS tovik_ui)
endif()
