# The uninstall mode and the stored-language adapter over the settings store.
add_library(tovik_core_uninstall STATIC src/core/locale/language_store.cpp src/core/shell/game_uninstall.cpp)
target_link_libraries(tovik_core_uninstall PUBLIC tovik_core_shell tovik_locale platform_shell engine_log)

tovik_add_test(NAME core_uninstall_tests SOURCES tests/core/shell/game_uninstall_test.cpp LIBS tovik_core_uninstall
               LOCKS game_client_mutex)
