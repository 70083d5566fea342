# The application framework: entity-component-system core and the App with its schedules.
add_library(engine_ecs STATIC engine/ecs/world.cpp)
target_link_libraries(engine_ecs PUBLIC engine_log fmt::fmt)

add_library(engine_app STATIC engine/app/app.cpp engine/app/schedule.cpp engine/app/thread.cpp)
target_link_libraries(engine_app PUBLIC engine_ecs engine_log Threads::Threads)

tovik_add_test(NAME engine_ecs_tests
  SOURCES tests/engine/ecs/world_test.cpp tests/engine/ecs/query_test.cpp tests/engine/ecs/commands_test.cpp
          tests/engine/ecs/event_test.cpp
  LIBS engine_app)
tovik_add_test(NAME engine_app_tests
  SOURCES tests/engine/app/schedule_test.cpp tests/engine/app/change_test.cpp tests/engine/app/state_test.cpp
          tests/engine/app/app_test.cpp tests/engine/app/time_test.cpp tests/engine/app/channel_test.cpp
          tests/engine/app/thread_test.cpp
  LIBS engine_app LABELS threads)

tovik_add_benchmark(NAME engine_bench SOURCES bench/engine/frame_bench.cpp LIBS engine_app)
