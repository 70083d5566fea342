# The interface layer's layout and text engine: flex layout over plain data, text shaping and
# measuring, the JSON layout harness and its browser conformance check.
add_library(engine_ui_layout STATIC engine/ui/layout.cpp)

# Shaping goes through HarfBuzz directly: SDL_ttf links it but only reports whole-pixel widths,
# and text must measure to a fraction of a pixel to sit where a browser puts it.
add_library(engine_ui_text STATIC engine/ui/text.cpp)
target_link_libraries(engine_ui_text PUBLIC engine_ui_layout PkgConfig::SDL2_TTF PkgConfig::SDL2
                      PRIVATE PkgConfig::HARFBUZZ PkgConfig::ICU)

add_library(engine_ui_harness STATIC engine/ui/harness.cpp)
target_link_libraries(engine_ui_harness PUBLIC engine_ui_text nlohmann_json::nlohmann_json)

add_executable(layout-harness tools/layout-harness/main.cpp)
target_link_libraries(layout-harness PRIVATE engine_ui_harness)

tovik_add_test(NAME engine_ui_layout_tests SOURCES tests/engine/ui/layout_test.cpp LIBS engine_ui_layout)

# The layout fixtures laid out by us and by headless Chromium must give the same boxes. Chromium
# is the Linux one, so the check runs in the Linux build.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
add_test(NAME ui_layout_conformance
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/layout-conformance/conformance.py
                 --harness $<TARGET_FILE:layout-harness>
                 --fixtures ${CMAKE_SOURCE_DIR}/tests/engine/ui/layout_fixtures
                 --root ${CMAKE_SOURCE_DIR}
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(ui_layout_conformance PROPERTIES LABELS conformance TIMEOUT 600)
endif()
tovik_add_test(NAME engine_ui_text_tests SOURCES tests/engine/ui/text_test.cpp LIBS engine_ui_text)

tovik_add_benchmark(NAME ui_bench SOURCES bench/engine/ui/ui_bench.cpp LIBS engine_ui_text)
if(TARGET ui_bench)
  target_compile_definitions(ui_bench PRIVATE TOVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
tovik_add_test(NAME engine_ui_harness_tests SOURCES tests/engine/ui/harness_test.cpp LIBS engine_ui_harness)
