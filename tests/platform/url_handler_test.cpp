// The program that opens a web address: which addresses it is given, and on Linux where xdg-open is
// looked up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/url_handler.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(UrlHandler, only_a_whole_web_address_is_handed_to_the_handler) {
    // The scheme is matched in lower case only, while a port, a query and an ampersand are fine. A
    // space, a quote or a control character anywhere makes the address unfit.
    const struct {
        const char* address;
        bool accepted;
    } cases[] = {
        {"https://www.toviktecnologia.com", true},
        {"http://127.0.0.1:8080/a?b=c&d=e", true},
        {"", false},
        {"--help", false},                       // would read as an option
        {"-https://example.invalid", false},
        {"file:///etc/passwd", false},           // not the web
        {"javascript:alert(1)", false},
        {"HTTPS://www.toviktecnologia.com", false},
        {"https://a b", false},                  // two arguments once a shell or rundll32 splits it
        {"https://a\"b", false},
        {"https://a\tb", false},
        {"https://a\nb", false},
        {"https://a\x7f", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::is_web_address(c.address), c.accepted) << c.address;
        // Accepted addresses are not turned into a command here, as that also depends on an
        // xdg-open in PATH.
        if (!c.accepted) {
            EXPECT_FALSE(platform::url_handler_command(c.address)) << c.address;
        }
    }
}

// PATH is searched in order; only absolute entries count, and only an executable file named
// xdg-open is taken.
TEST(UrlHandler, xdg_open_is_the_first_executable_file_of_that_name_in_an_absolute_path_entry) {
    const fs::path root = tovik::testing::make_temp_dir("url-handler");
    const auto folder = [&](const char* name) {
        fs::create_directories(root / name);
        return root / name;
    };
    // Creates the script in a folder of the given name and sets exactly these permissions. It
    // returns the folder, which is what goes into PATH, and not the file.
    const auto program = [&](const char* name, fs::perms perms) {
        std::ofstream(folder(name) / "xdg-open") << "#!/bin/sh\n";
        fs::permissions(root / name / "xdg-open", perms);
        return (root / name).string();
    };
    const std::string empty = folder("empty").string();
    const std::string plain_file = program("plain", fs::perms::owner_read | fs::perms::owner_write);
    const std::string first = program("first", fs::perms::owner_all);
    const std::string second = program("second", fs::perms::owner_all);
    // A folder usually has its execute bits set, so checking permissions alone would take this one
    // for a program.
    fs::create_directories(root / "folder" / "xdg-open");
    const std::string a_folder = (root / "folder").string();
    // A relative entry that names a folder holding one, from where the tests run.
    struct WorkingFolder {
        // Restored by the destructor, so a failed ASSERT that leaves the test early does not
        // strand later tests in this folder.
        fs::path before = fs::current_path();
        ~WorkingFolder() { fs::current_path(before); }
    } working_folder;
    // From here the relative entry "first" does lead to an executable xdg-open, so it is passed
    // over for being relative and not for being absent.
    fs::current_path(root);
    // The entry text "::first:./first:" plus `second` splits into two empty entries, first,
    // ./first and finally `second`, the one absolute entry among them.
    const struct {
        const char* what;
        std::string path;
        std::optional<std::string> found;  // the folder it is found in
    } cases[] = {
        {"in the first entry", first + ":" + second, first},
        {"after a folder without it", empty + ":" + second, second},
        {"after one that may not run", plain_file + ":" + second, second},
        {"after a folder of that name", a_folder + ":" + second, second},
        {"after empty and relative entries", "::first:./first:" + second, second},
        {"only where it may not run", plain_file, std::nullopt},
        {"only relative", "first", std::nullopt},
        {"an empty PATH", "", std::nullopt},
    };
    tovik::testing::EnvGuard env;
    for (const auto& c : cases) {
        env.set("PATH", c.path.c_str());
        const auto command = platform::url_handler_command("https://www.toviktecnologia.com");
        if (!c.found) {
            ASSERT_FALSE(command) << c.what << ": " << command->executable;
            // The full text is compared, so a change of wording in the handler has to be made here
            // too.
            EXPECT_EQ(command.error(), "xdg-open was not found in PATH") << c.what;
            continue;
        }
        ASSERT_TRUE(command) << c.what << ": " << command.error();
        // The command carries the full path, so starting it needs no second search through PATH.
        EXPECT_EQ(command->executable, fs::path(*c.found) / "xdg-open") << c.what;
        // The address is passed whole as the sole argument; its characters are not split or
        // quoted.
        EXPECT_EQ(command->arguments, std::vector<std::string>{"https://www.toviktecnologia.com"}) << c.what;
    }
    // A null value stands for an unset variable, which is a different case from the empty PATH in
    // the table.
    env.set("PATH", nullptr);
    EXPECT_FALSE(platform::url_handler_command("https://www.toviktecnologia.com")) << "no PATH at all";
    // Errors in the cleanup are ignored, so they cannot fail a test whose checks have passed.
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
