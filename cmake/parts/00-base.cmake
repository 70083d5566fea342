# The floor every layer stands on: wiped secret buffers, UTF-8, the result type. Standard library
# and fmt only.
add_library(tovik_base INTERFACE)
target_sources(tovik_base INTERFACE FILE_SET HEADERS BASE_DIRS ${CMAKE_SOURCE_DIR}
               FILES ${CMAKE_SOURCE_DIR}/base/secret.hpp ${CMAKE_SOURCE_DIR}/base/utf8.hpp
                     ${CMAKE_SOURCE_DIR}/base/result.hpp)
target_link_libraries(tovik_base INTERFACE fmt::fmt)

tovik_add_test(NAME base_tests SOURCES tests/base/utf8_test.cpp tests/base/result_test.cpp LIBS tovik_base)

# No file includes a layer above its own, nor one beside it.
add_test(NAME layers_tests COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/layers_test.py ${CMAKE_SOURCE_DIR})

# The process-wide log, usable from the first line of main and from any thread.
add_library(engine_log STATIC engine/log/log.cpp)
target_link_libraries(engine_log PUBLIC tovik_base spdlog::spdlog fmt::fmt Threads::Threads)

tovik_add_test(NAME engine_log_tests SOURCES tests/engine/log/log_test.cpp LIBS engine_log)
