# The window and input layer: SDL windows kept in step with Window components, the merged keyboard
# stream, mouse input, the frame loop with its update modes, the renderer and the clipboard.
add_library(engine_window STATIC
  engine/window/keyboard.cpp engine/window/loop.cpp engine/window/renderer.cpp engine/window/native.cpp
  engine/window/clipboard.cpp engine/window/wake.cpp)
target_link_libraries(engine_window PUBLIC engine_app PkgConfig::SDL2 PRIVATE tovik_stb)

tovik_add_test(NAME engine_window_tests
  SOURCES tests/engine/window/keyboard_test.cpp tests/engine/window/loop_test.cpp
          tests/engine/window/window_sync_test.cpp tests/engine/window/lsan_suppressions.cpp
  LIBS engine_window tovik_stb)
tovik_add_test(NAME engine_window_x11_tests
  SOURCES tests/engine/window/x11_window_test.cpp tests/engine/window/lsan_suppressions.cpp
  LIBS engine_window PkgConfig::X11 tovik_stb)

tovik_add_benchmark(NAME window_bench SOURCES bench/engine/window/idle_bench.cpp LIBS engine_window engine_ui)
if(TARGET window_bench)
  target_compile_definitions(window_bench PRIVATE TOVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
