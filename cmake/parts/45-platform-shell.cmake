# Operating-system services of the application shell: known folders, process facts, named
# mutexes and events, the per-user settings store.
add_library(platform_shell STATIC
  platform/${tovik_os}/known_folders.cpp
  platform/${tovik_os}/process_info.cpp
  platform/${tovik_os}/named_objects.cpp
  platform/${tovik_os}/settings_store.cpp
  platform/${tovik_os}/message_box.cpp
  platform/${tovik_os}/remove_tree.cpp
  platform/${tovik_os}/app_entries.cpp
  platform/fake/memory_settings_store.cpp)
target_link_libraries(platform_shell PUBLIC nlohmann_json::nlohmann_json Threads::Threads PRIVATE PkgConfig::SDL2)

tovik_add_test(NAME platform_shell_tests
  SOURCES tests/platform/named_objects_test.cpp
          tests/platform/settings_store_test.cpp
          tests/platform/known_folders_test.cpp
          tests/platform/message_box_test.cpp
          tests/platform/remove_tree_test.cpp
  LIBS platform_shell LABELS threads)
