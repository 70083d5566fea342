# The retained interface on the ECS: node components, layout and picking systems, drawing with
# SDL's renderer, image and font assets.
add_library(engine_ui STATIC engine/ui/assets.cpp engine/ui/draw.cpp engine/ui/ui_plugin.cpp)
target_link_libraries(engine_ui PUBLIC engine_ui_text engine_image engine_window engine_app PkgConfig::SDL2
                      PRIVATE PkgConfig::FREETYPE)

tovik_add_test(NAME engine_ui_tests
  SOURCES tests/engine/ui/picking_test.cpp tests/engine/ui/draw_test.cpp tests/engine/ui/redraw_test.cpp
          tests/engine/window/lsan_suppressions.cpp
  LIBS engine_ui)

tovik_add_benchmark(NAME ui_frame_bench SOURCES bench/engine/ui/ui_frame_bench.cpp LIBS engine_ui)
if(TARGET ui_frame_bench)
  target_compile_definitions(ui_frame_bench PRIVATE TOVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
