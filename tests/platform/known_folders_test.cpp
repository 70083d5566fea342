#include "platform/known_folders.hpp"
#include "platform/process_info.hpp"

#include "tests/support/env_guard.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

using tovik::testing::EnvGuard;

TEST(KnownFolders, xdg_variables_count_only_when_absolute) {
    EnvGuard env;
    env.set("HOME", "/home/player");
    struct Case {
        const char* data;
        const char* config;
        fs::path local;
        fs::path roaming;
    };
    const Case cases[] = {
        {nullptr, nullptr, "/home/player/.local/share", "/home/player/.config"},
        {"/x/data", "/x/config", "/x/data", "/x/config"},
        {"relative/data", "", "/home/player/.local/share", "/home/player/.config"},
    };
    for (const Case& c : cases) {
        env.set("XDG_DATA_HOME", c.data);
        env.set("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(platform::local_app_data_dir(), c.local);
        EXPECT_EQ(platform::roaming_app_data_dir(), c.roaming);
        EXPECT_EQ(platform::game_install_root(), c.local);
    }
}

TEST(KnownFolders, desktop_comes_from_user_dirs_else_home_desktop) {
    EnvGuard env;
    std::string t = (fs::temp_directory_path() / "tovik-home-XXXXXX").string();
    fs::path home = mkdtemp(t.data());
    env.set("HOME", home.c_str());
    env.set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(platform::desktop_dir(), home / "Desktop");

    fs::create_directories(home / ".config");
    std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                   << "XDG_DESKTOP_DIR=\"$HOME/Área de trabalho\"\n";
    EXPECT_EQ(platform::desktop_dir(), home / "Área de trabalho");
    fs::remove_all(home);
}

TEST(KnownFolders, temporary_and_runtime_folders_are_private) {
    for (const fs::path& p : {platform::user_temp_dir(), platform::user_runtime_dir()}) {
        struct stat st {};
        ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << p;
        EXPECT_EQ(st.st_uid, getuid()) << p;
        EXPECT_EQ(st.st_mode & 077, 0u) << p;
    }
}

TEST(ProcessInfo, executable_path_is_this_test_program) {
    auto exe = platform::executable_path();
    ASSERT_TRUE(exe);
    EXPECT_TRUE(exe->is_absolute());
    EXPECT_EQ(exe->filename(), "platform_shell_tests");
}

TEST(ProcessInfo, environment_refuses_what_it_cannot_hold_and_hides_invalid_utf8) {
    EXPECT_FALSE(platform::set_env("A=B", "x"));
    EXPECT_FALSE(platform::set_env("", "x"));
    EXPECT_FALSE(platform::set_env("TOVIK_TEST_NUL", std::string_view("a\0b", 3)));
    ASSERT_TRUE(platform::set_env("TOVIK_TEST_BAD", "\xff\xfe"));
    EXPECT_FALSE(platform::get_env("TOVIK_TEST_BAD"));
    ASSERT_TRUE(platform::set_env("TOVIK_TEST_EMPTY", ""));
    EXPECT_EQ(platform::get_env("TOVIK_TEST_EMPTY"), "");
    platform::unset_env("TOVIK_TEST_BAD");
    platform::unset_env("TOVIK_TEST_EMPTY");
}

}  // namespace
