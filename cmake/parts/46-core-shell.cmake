# The shell's configuration: the configuration file, the configuration resources and folders.
set(TOVIK_SERVICE_BASE_URL "https://services.tovik.example" CACHE STRING
    "HTTPS base address of the release and legal-text service (no path, no trailing slash)")

add_library(tovik_core_shell STATIC src/core/config.cpp src/core/resources.cpp)
target_link_libraries(tovik_core_shell PUBLIC platform_shell engine_app engine_log)
target_compile_definitions(tovik_core_shell PRIVATE TOVIK_SERVICE_BASE_URL="${TOVIK_SERVICE_BASE_URL}")

# The folders case sets the XDG variables.
tovik_add_test(NAME core_shell_tests SOURCES tests/core/config_test.cpp LIBS tovik_core_shell
               LINUX_ONLY Folders.data_and_game_folders_follow_the_user_folders)
