/*
 * Checks the folder lookup and the process helpers on a POSIX system against the real environment
 * and file system. The folder tests first point variables such as HOME and the XDG ones at known
 * or temporary places, then compare the paths returned. The runtime folder gets the closest look:
 * it must be private and stay the same between calls, and when its owner or mode is wrong,
 * creating named events and mutexes in it has to fail. Variables belong to the whole process, so
 * each test sets those it depends on before it calls the lookup.
 */
#include "platform/known_folders.hpp"
#include "platform/named_event.hpp"
#include "platform/named_mutex.hpp"
#include "platform/process_info.hpp"

#include "tests/support/env_guard.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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
    // The last row holds a relative path and an empty string; both are ignored in favour of the
    // defaults below HOME.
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
        // Games are installed below the data folder, so this path has to follow XDG_DATA_HOME too.
        EXPECT_EQ(platform::game_install_root(), c.local);
    }
}

TEST(KnownFolders, desktop_comes_from_user_dirs_else_home_desktop) {
    EnvGuard env;
    // mkdtemp replaces the XXXXXX in place, so the string has to be writable.
    std::string t = (fs::temp_directory_path() / "tovik-home-XXXXXX").string();
    fs::path home = mkdtemp(t.data());
    env.set("HOME", home.c_str());
    env.set("XDG_CONFIG_HOME", nullptr);
    // The folder does not exist at this point; the fallback is returned all the same.
    EXPECT_EQ(platform::desktop_dir(), home / "Desktop");

    fs::create_directories(home / ".config");
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // next lookup reads it. That lookup must see the new file, so the earlier answer may not be
    // cached.
    std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                   << "XDG_DESKTOP_DIR=\"$HOME/Área de trabalho\"\n";
    EXPECT_EQ(platform::desktop_dir(), home / "Área de trabalho");
    fs::remove_all(home);
}

TEST(KnownFolders, temporary_and_runtime_folders_are_private) {
    for (const fs::path& p : {platform::user_temp_dir(), platform::user_runtime_dir()}) {
        // lstat does not follow links, so a symbolic link to a folder would fail the directory
        // check.
        struct stat st {};
        ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << p;
        EXPECT_EQ(st.st_uid, getuid()) << p;
        // 077 covers the rights of group and others; none of them may be set.
        EXPECT_EQ(st.st_mode & 077, 0u) << p;
    }
}

// Without XDG_RUNTIME_DIR another local user could create our name in the shared temporary folder
// first; the folder below our own cache folder stays one and the same for every process, and one
// that is not ours is reported instead of used.
TEST(KnownFolders, the_runtime_folder_without_xdg_runtime_dir_is_ours_below_the_cache_and_a_squatted_one_is_refused) {
    EnvGuard env;
    std::string t = (fs::temp_directory_path() / "tovik-runtime-XXXXXX").string();
    const fs::path root = mkdtemp(t.data());
    // Prepares a folder named after the user id in the shared temporary place, open to everyone.
    // The lookup must pass it by.
    const fs::path squatted = root / "tmp" / ("tovik-" + std::to_string(getuid()));
    fs::create_directories(squatted);
    fs::permissions(squatted, fs::perms::all);
    (void)chown(squatted.c_str(), 4242, 4242);
    env.set("XDG_RUNTIME_DIR", nullptr);
    env.set("TMPDIR", (root / "tmp").c_str());
    env.set("XDG_CACHE_HOME", (root / "cache").c_str());

    const fs::path first = platform::user_runtime_dir();
    EXPECT_EQ(first, root / "cache" / "tovik-run");
    EXPECT_EQ(platform::user_runtime_dir(), first) << "a second process must find the same names";
    struct stat st {};
    // Neither the cache folder nor the one below it was made by the test, so the lookup itself has
    // to create them.
    ASSERT_EQ(lstat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_FALSE(platform::runtime_dir_problem());

    // spoil damages a good folder in one way, and problem is a piece of text the reported message
    // must contain.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        const char* problem;
    };
    const Case cases[] = {
        {"another user's", [](const fs::path& p) { ASSERT_EQ(chown(p.c_str(), 4242, 4242), 0); }, "another user"},
        {"open to others", [](const fs::path& p) { fs::permissions(p, fs::perms::others_write, fs::perm_options::add); },
         "open to other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh folder with owner rights only, so that the damage of the
        // case before cannot cause the report. The mode is set explicitly because the umask
        // affects what create_directory gives.
        fs::remove_all(first);
        fs::create_directory(first);
        fs::permissions(first, fs::perms::owner_all, fs::perm_options::replace);
        if (std::string(c.what) == "another user's" && geteuid() != 0) continue;  // only root gives a folder away
        c.spoil(first);
        const auto problem = platform::runtime_dir_problem();
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        // Events and mutexes both depend on this folder and must fail instead of working in a
        // spoiled one.
        EXPECT_FALSE(platform::create_named_event("Local\\TovikTest-squat").has_value());
        EXPECT_FALSE(platform::create_named_mutex("Local\\TovikTest-squat"));
    }
    fs::remove_all(root);
}

TEST(ProcessInfo, executable_path_is_this_test_program) {
    auto exe = platform::executable_path();
    ASSERT_TRUE(exe);
    EXPECT_TRUE(exe->is_absolute());
    // Ties the test to the name of its program: renaming that build target means changing this
    // line.
    EXPECT_EQ(exe->filename(), "platform_shell_tests");
}

TEST(ProcessInfo, environment_refuses_what_it_cannot_hold_and_hides_invalid_utf8) {
    // An '=' would end the name early and an empty name cannot be stored; a NUL would cut the
    // value short, hence the explicit length of 3 below.
    EXPECT_FALSE(platform::set_env("A=B", "x"));
    EXPECT_FALSE(platform::set_env("", "x"));
    EXPECT_FALSE(platform::set_env("TOVIK_TEST_NUL", std::string_view("a\0b", 3)));
    ASSERT_TRUE(platform::set_env("TOVIK_TEST_BAD", "\xff\xfe"));
    // Storing these bytes succeeds, but reading them reports no value because they are not valid
    // UTF-8.
    EXPECT_FALSE(platform::get_env("TOVIK_TEST_BAD"));
    ASSERT_TRUE(platform::set_env("TOVIK_TEST_EMPTY", ""));
    // An empty value is still a value and differs from a variable that is not set.
    EXPECT_EQ(platform::get_env("TOVIK_TEST_EMPTY"), "");
    // Removes both variables so that later tests in the same process do not see them.
    platform::unset_env("TOVIK_TEST_BAD");
    platform::unset_env("TOVIK_TEST_EMPTY");
}

}  // namespace
