# Pieces every other part uses: the process-wide log and the secret buffers.
add_library(engine_log STATIC engine/app/log.cpp)
target_link_libraries(engine_log PUBLIC spdlog::spdlog fmt::fmt Threads::Threads)

add_library(protocol_secret INTERFACE)
target_sources(protocol_secret INTERFACE FILE_SET HEADERS BASE_DIRS ${CMAKE_SOURCE_DIR}
               FILES ${CMAKE_SOURCE_DIR}/protocol/secret.hpp)

tovik_add_test(NAME engine_log_tests SOURCES tests/engine/app/log_test.cpp LIBS engine_log)
