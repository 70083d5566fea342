# Operating-system services of the application shell: known folders, process facts, named
# mutexes and events, the per-user settings store.
if(WIN32)
  # What every Windows service shares: UTF-8 and UTF-16, handles, error texts, the user's SID.
  add_library(platform_win32 STATIC platform/windows/win32.cpp)
  target_link_libraries(platform_win32 PUBLIC advapi32)

  add_library(platform_shell STATIC
    platform/settings_names.cpp
    platform/message_box.cpp
    platform/windows/known_folders.cpp
    platform/windows/process_info.cpp
    platform/windows/named_objects.cpp
    platform/windows/settings_store.cpp
    platform/windows/message_box.cpp
    platform/windows/remove_tree.cpp
    platform/windows/app_entries.cpp
    platform/fake/memory_settings_store.cpp)
  target_link_libraries(platform_shell PUBLIC nlohmann_json::nlohmann_json Threads::Threads
                                       PRIVATE platform_win32 platform_device shell32 ole32 uuid user32)
else()
  add_library(platform_shell STATIC
    platform/settings_names.cpp
    platform/linux/known_folders.cpp
    platform/linux/process_info.cpp
    platform/linux/named_objects.cpp
    platform/linux/settings_store.cpp
    platform/linux/message_box.cpp
    platform/linux/remove_tree.cpp
    platform/linux/app_entries.cpp
    platform/fake/memory_settings_store.cpp)
  target_link_libraries(platform_shell PUBLIC nlohmann_json::nlohmann_json Threads::Threads PRIVATE PkgConfig::SDL2)
endif()

if(NOT WIN32)
  tovik_add_test(NAME platform_shell_tests
    SOURCES tests/platform/named_objects_test.cpp
            tests/platform/settings_store_test.cpp
            tests/platform/known_folders_test.cpp
            tests/platform/message_box_test.cpp
            tests/platform/remove_tree_test.cpp
    LIBS platform_shell LABELS threads)
endif()
