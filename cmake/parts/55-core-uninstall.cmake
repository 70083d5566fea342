# The uninstall mode and the stored-language adapter over the settings store.
add_library(tovik_core_uninstall STATIC src/core/language_store.cpp src/core/game_uninstall.cpp)
target_link_libraries(tovik_core_uninstall PUBLIC tovik_core_shell tovik_locale platform_shell engine_log)

# The cases lay out a Linux home (XDG folders, .desktop files) and mount a file system over the game folder.
if(NOT WIN32)
  tovik_add_test(NAME core_uninstall_tests SOURCES tests/core/game_uninstall_test.cpp LIBS tovik_core_uninstall
                 LOCKS game_client_mutex)
endif()
