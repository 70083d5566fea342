// The installed-apps entry and the desktop shortcut. The pure rules run everywhere; the writers
// are run on Linux, where the entry's values sit in the settings store and both the entry and the
// shortcut are desktop entry files, all redirected into the test's own folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/resources.hpp"
#include "engine/log/log.hpp"
#include "games/app_registration.hpp"
#include "games/jobs.hpp"
#include "platform/app_entries.hpp"
#include "platform/known_folders.hpp"
#include "platform/process_info.hpp"
#include "platform/settings_store.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/file_mode.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using engine::log::Level;
using namespace tovik::games;
using platform::AppEntryValue;
using platform::SettingsValue;

// The place in the settings store where the entry's values are kept. It ends in the name
// app_entry_name returns for the game; if the two drift apart, stored() finds nothing although the
// entry was written.
constexpr const char* kEntryKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik.Ulmora";

// Only the size of the content counts, so the file is filled with one letter, in binary mode to
// keep the length exact. An existing file is replaced, not extended. Missing parent folders are
// created.
void write_file(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// Reads the bytes unchanged, so two readings can be compared as whole files. A file that cannot be
// opened gives an empty string and no test failure.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A desktop entry file as groups of keys.
std::map<std::string, std::map<std::string, std::string>> parse_desktop_file(const std::string& text) {
    // Values are returned as they stand in the file, with their escapes, so expectations have to
    // spell the escapes out. Keys that come before the first header are filed under an empty group
    // name.
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::string group;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Empty lines must be skipped first, because the header test below reads the first and
        // last character.
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        // The line is split at the first equals sign, so any later ones stay in the value:
        // "Exec=a=b" gives the key Exec and the value "a=b".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            ADD_FAILURE() << "not a key line: " << line;
            continue;
        }
        EXPECT_FALSE(groups[group].contains(line.substr(0, eq))) << "key twice: " << line;
        groups[group][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return groups;
}

TEST(AppEntryValues, an_installed_record_gives_the_entry_values_in_writing_order) {
    const fs::path game = fs::path("games") / "Ulmora";
    // The space in the launcher's name is deliberate: it shows why UninstallString puts quotes
    // around the path before the argument follows.
    const fs::path launcher = fs::path("apps") / "tovik launcher.exe";
    const auto values =
        app_entry_values(GameId::ulmora(), InstalledInfo{"2.4.1", "ulmora-client.exe", 7, "x64"}, game, launcher);
    const std::vector<AppEntryValue> expected{
        {"DisplayName", std::string("Ulmora")},
        {"DisplayVersion", std::string("2.4.1")},
        {"Publisher", std::string("Tovik Tecnologia")},
        {"URLInfoAbout", std::string(service_website())},
        {"DisplayIcon", (game / "ulmora-client.exe").string()},
        {"InstallLocation", game.string()},
        {"UninstallString", "\"" + launcher.string() + "\" --uninstall-game ulmora"},
        {"NoModify", std::uint32_t{1}},
        {"NoRepair", std::uint32_t{1}},
    };
    // A fatal check, since the loop uses the same index for both lists. EstimatedSize is not among
    // these values: it depends on measuring the folder and is written by the registration itself.
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].name, expected[i].name) << i;
        EXPECT_EQ(values[i].data, expected[i].data) << expected[i].name;
    }
    EXPECT_EQ(service_website().rfind("https://", 0), 0u) << service_website();
    EXPECT_EQ(app_entry_name(GameId::ulmora()), "Tovik.Ulmora");
}

// Part of a KiB is dropped: 1048575 bytes are one short of 1024 KiB and give 1023. The result has
// 32 bits, so 4294967296 KiB would wrap to 0 and is held at 4294967295 instead.
TEST(AppEntryValues, the_estimated_size_is_whole_kib_and_saturates) {
    const struct {
        std::uint64_t bytes;
        std::uint32_t kib;
    } cases[] = {
        {0, 0},
        {1023, 0},
        {1024, 1},
        {1024 * 1024 - 1, 1023},
        {4294967295ULL * 1024, 4294967295u},
        {4294967295ULL * 1024 + 1023, 4294967295u},
        {4294967296ULL * 1024, 4294967295u},
        {~0ULL, 4294967295u},
    };
    for (const auto& c : cases) EXPECT_EQ(estimated_size_kib(c.bytes), c.kib) << c.bytes;
}

class Folder : public testing::Test {
protected:
    void SetUp() override { root = tovik::testing::make_temp_dir("tovik-registration"); }
    void TearDown() override {
        // Passing an error code keeps a failed removal from throwing out of the clean-up.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

TEST_F(Folder, the_folder_size_adds_every_file_below_it) {
    EXPECT_EQ(directory_size(root / "missing"), 0u);
    EXPECT_EQ(directory_size(root), 0u);
    write_file(root / "client.exe", 1000);
    write_file(root / "data" / "a.pak", 23);
    write_file(root / "data" / "deeper" / "b.pak", 4096);
    // Folders add nothing of their own, so the empty one leaves the total at 1000 + 23 + 4096 =
    // 5119 bytes. A missing folder counts as 0 and is not an error.
    fs::create_directories(root / "empty");
    EXPECT_EQ(directory_size(root), 1000u + 23u + 4096u);
    EXPECT_EQ(directory_size(root / "data"), 23u + 4096u);
}

// Links are measured as themselves: a link to a big folder or file adds only its own size.
TEST_F(Folder, a_link_in_the_folder_is_not_followed) {
    write_file(root / "outside" / "big.bin", 100000);
    write_file(root / "game" / "client.exe", 10);
    fs::create_directory_symlink(root / "outside", root / "game" / "to-folder");
    fs::create_symlink(root / "outside" / "big.bin", root / "game" / "to-file");
    fs::create_symlink(root / "nowhere", root / "game" / "dangling");
    // A link's own size is the length of the path written in it. This holds for the dangling link
    // too, as its target is never needed. Had a link been followed, the 100000 bytes outside the
    // game folder would show up in the sum.
    const auto link_size = [](const fs::path& link) { return fs::read_symlink(link).native().size(); };
    EXPECT_EQ(directory_size(root / "game"), 10u + link_size(root / "game" / "to-folder") +
                                                 link_size(root / "game" / "to-file") +
                                                 link_size(root / "game" / "dangling"));
}

// The user's folders, the settings store and the game folder all below the test's folder.
class UserFolders : public Folder {
protected:
    // The variables must be set before any folder is asked for. The fatal check on the game folder
    // then stops the test before its body runs if the redirection did not work, so nothing is
    // written among the user's real files. The 2048-byte client is the basis of the sizes expected
    // below.
    void SetUp() override {
        Folder::SetUp();
        env.set("HOME", (root / "home").string().c_str());
        env.set("XDG_DATA_HOME", (root / "share").string().c_str());
        env.set("XDG_CONFIG_HOME", (root / "config").string().c_str());
        game = tovik::core::default_game_install_dir();
        ASSERT_EQ(game.string().rfind(root.string(), 0), 0u) << game;
        entry_file = root / "share" / "applications" / "Tovik.Ulmora.desktop";
        ASSERT_EQ(platform::installed_app_entry_path("Tovik.Ulmora"), entry_file);
        ASSERT_EQ(platform::desktop_dir(), root / "home" / "Desktop");
        shortcut = root / "home" / "Desktop" / "Ulmora.desktop";
        launcher = platform::executable_path().value();
        write_file(game / "ulmora-client.exe", 2048);
    }
    // Tells two cases apart: a value that is not there gives nullopt quietly, while a store that
    // cannot be read also fails the test. The error is read only when the expectation fails,
    // because the streamed message is not evaluated otherwise.
    std::optional<SettingsValue> stored(const char* name) {
        auto value = platform::open_user_settings()->get(kEntryKey, name);
        EXPECT_TRUE(value) << value.error().message;
        return value ? *value : std::nullopt;
    }
    tovik::testing::EnvGuard env;
    fs::path game, entry_file, shortcut, launcher;
    const InstalledInfo info{"1.2.0", "ulmora-client.exe", 1700000000, "x64"};
};

TEST_F(UserFolders, the_entry_is_stored_and_shown_as_a_desktop_entry_with_an_uninstall_action) {
    engine::log::Capture log;
    register_uninstall_entry(info, true);
    EXPECT_TRUE(log.lines().empty());

    EXPECT_EQ(stored("DisplayName"), SettingsValue::text("Ulmora"));
    EXPECT_EQ(stored("DisplayVersion"), SettingsValue::text("1.2.0"));
    EXPECT_EQ(stored("InstallLocation"), SettingsValue::text(game.string()));
    EXPECT_EQ(stored("UninstallString"), SettingsValue::text("\"" + launcher.string() + "\" --uninstall-game ulmora"));
    EXPECT_EQ(stored("NoModify"), SettingsValue::dword(1));
    EXPECT_EQ(stored("NoRepair"), SettingsValue::dword(1));
    // The client file is the only one in the game folder: 2048 / 1024 = 2.
    EXPECT_EQ(stored("EstimatedSize"), SettingsValue::dword(2));
    EXPECT_EQ(platform::read_installed_app_entry_number("Tovik.Ulmora", "EstimatedSize"), 2u);

    auto file = parse_desktop_file(read_file(entry_file));
    auto& main = file["Desktop Entry"];
    EXPECT_EQ(main["Type"], "Application");
    EXPECT_EQ(main["Name"], "Ulmora");
    EXPECT_EQ(main["Icon"], (game / "ulmora-client.exe").string());
    EXPECT_EQ(main["Path"], game.string());
    EXPECT_EQ(main["Exec"], "\"" + launcher.string() + "\"");
    EXPECT_EQ(main["Actions"], "Uninstall;");
    EXPECT_EQ(main["X-Tovik-DisplayVersion"], "1.2.0");
    EXPECT_EQ(main["X-Tovik-Publisher"], "Tovik Tecnologia");
    EXPECT_EQ(main["X-Tovik-URLInfoAbout"], std::string(service_website()));
    EXPECT_EQ(main["X-Tovik-NoRepair"], "1");
    EXPECT_EQ(main["X-Tovik-EstimatedSize"], "2");
    // Here each argument has its own quotes, while the stored UninstallString quotes the launcher
    // alone. The reference main stays valid although another group is looked up, since a std::map
    // does not move its elements.
    EXPECT_EQ(file["Desktop Action Uninstall"]["Exec"],
              "\"" + launcher.string() + "\" \"--uninstall-game\" \"ulmora\"");
    EXPECT_EQ(tovik::testing::mode_of(entry_file), 0644u);
}

// At start-up the stored size stays and the folder is not measured; an install measures again.
// A size stored as text counts as missing.
TEST_F(UserFolders, the_rewrite_keeps_the_stored_size_until_an_install_recomputes_it) {
    register_uninstall_entry(info, true);
    const std::string first = read_file(entry_file);
    write_file(game / "data.pak", 10 * 1024);

    // The folder now holds 12 KiB, but false keeps the stored 2, and the entry file stays the same
    // byte for byte. The call with true below measures again: (2048 + 10240) / 1024 = 12.
    register_uninstall_entry(info, false);
    EXPECT_EQ(read_file(entry_file), first);
    EXPECT_EQ(stored("EstimatedSize"), SettingsValue::dword(2));

    register_uninstall_entry(InstalledInfo{"1.3.0", "ulmora-client.exe", 0, "x64"}, true);
    EXPECT_EQ(stored("EstimatedSize"), SettingsValue::dword(12));
    EXPECT_EQ(stored("DisplayVersion"), SettingsValue::text("1.3.0"));
    EXPECT_EQ(parse_desktop_file(read_file(entry_file))["Desktop Entry"]["X-Tovik-EstimatedSize"], "12");

    // Both values have the wrong type, so the number reads as missing and even a call with false
    // has to measure: (2048 + 20480) / 1024 = 22. Each pass stores its odd value over the 22 left
    // by the pass before, so the second one proves the point anew.
    for (const SettingsValue& odd : {SettingsValue::text("12"), SettingsValue::qword(12)}) {
        ASSERT_TRUE(platform::open_user_settings()->set(kEntryKey, "EstimatedSize", odd));
        write_file(game / "data.pak", 20 * 1024);
        EXPECT_EQ(platform::read_installed_app_entry_number("Tovik.Ulmora", "EstimatedSize"), std::nullopt);
        register_uninstall_entry(info, false);
        EXPECT_EQ(stored("EstimatedSize"), SettingsValue::dword(22));
    }
}

TEST_F(UserFolders, the_start_up_job_registers_each_record_and_the_uninstall_removes_the_entry) {
    run_register_installed(RegisterInstalledJob{{info}});
    EXPECT_EQ(stored("DisplayVersion"), SettingsValue::text("1.2.0"));
    // No size has been stored in this test before, so the folder is measured here as well.
    EXPECT_EQ(stored("EstimatedSize"), SettingsValue::dword(2));
    ASSERT_TRUE(fs::exists(entry_file));

    ASSERT_TRUE(platform::remove_installed_app_entry("Tovik.Ulmora"));
    EXPECT_FALSE(fs::exists(entry_file));
    EXPECT_EQ(stored("DisplayName"), std::nullopt);
}

TEST_F(UserFolders, an_entry_that_cannot_be_written_is_one_warning) {
    // A file where the applications folder should be: nothing is stored, one line says why.
    write_file(root / "share" / "applications", 1);
    engine::log::Capture log;
    register_uninstall_entry(info, true);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, Level::warning);
    EXPECT_EQ(lines[0].text.rfind("Could not register ulmora in Windows apps: ", 0), 0u) << lines[0].text;
    // The line must go on after the fixed start, so that a reason is given.
    EXPECT_GT(lines[0].text.size(), std::string("Could not register ulmora in Windows apps: ").size());
    EXPECT_EQ(stored("DisplayName"), std::nullopt);
}

TEST_F(UserFolders, the_shortcut_is_made_once_and_never_replaced) {
    engine::log::Capture log;
    create_desktop_shortcut(info);
    EXPECT_TRUE(log.contains(Level::info, "Desktop shortcut created: " + shortcut.string()));
    auto file = parse_desktop_file(read_file(shortcut));
    auto& main = file["Desktop Entry"];
    EXPECT_EQ(main["Type"], "Application");
    EXPECT_EQ(main["Name"], "Ulmora");
    EXPECT_EQ(main["Exec"], "\"" + launcher.string() + "\"");
    EXPECT_EQ(main["Path"], launcher.parent_path().string());
    EXPECT_EQ(main["Icon"], (game / "ulmora-client.exe").string());
    EXPECT_EQ(tovik::testing::mode_of(shortcut), 0755u);

    // Whatever stands there stays as it is, and nothing is said: the player's own file, a link.
    log.clear();
    std::ofstream(shortcut) << "mine";
    create_desktop_shortcut(info);
    EXPECT_EQ(read_file(shortcut), "mine");
    fs::remove(shortcut);
    // A link to nothing is the hard case: fs::exists follows links and reports false for it, so a
    // check built on that alone would see a free place. Writing through the link would then create
    // the file it names, which the check on "nowhere" below rules out.
    fs::create_symlink(root / "nowhere", shortcut);
    create_desktop_shortcut(info);
    EXPECT_TRUE(fs::is_symlink(shortcut));
    EXPECT_FALSE(fs::exists(root / "nowhere"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(UserFolders, a_shortcut_that_cannot_be_made_is_one_warning_naming_the_link) {
    write_file(root / "home" / "Desktop", 1);  // a file, not a folder
    engine::log::Capture log;
    create_desktop_shortcut(info);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, Level::warning);
    // The warning names the full path of the shortcut, although the obstacle is the file standing
    // in place of its folder.
    EXPECT_EQ(lines[0].text.rfind("Could not create " + shortcut.string() + ": ", 0), 0u) << lines[0].text;
}

// Exec words are quoted with the characters the quoting reserves escaped, '%' doubled, and the
// line then escaped as a value: a backslash in a word is four in the file.
TEST_F(UserFolders, odd_characters_in_a_shortcut_stay_one_word) {
    platform::ShortcutFields fields;
    // Two rounds of escaping apply. The dollar sign becomes \$ when the word is quoted and \\$
    // when the line is escaped as a value; the single backslash goes from one to two to four. The
    // percent sign is doubled, with no backslash added.
    fields.target = root / "a $b \"c\" `d` 50% e\\f" / "tovik";
    fields.icon = root / "icon.exe";
    // A raw line break would end the Name line early and leave "break" as a line without a key,
    // which the parser reports as a failure. It has to arrive as a backslash followed by n.
    fields.description = "Line\nbreak";
    fields.link = root / "odd.desktop";
    ASSERT_TRUE(platform::create_shortcut(fields));
    // The group is copied out on purpose: the parsed map is a temporary that is gone after this
    // line, so a reference into it would dangle.
    auto main = parse_desktop_file(read_file(fields.link))["Desktop Entry"];
    EXPECT_EQ(main["Exec"], "\"" + root.string() + "/a \\\\$b \\\\\"c\\\\\" \\\\`d\\\\` 50%% e\\\\\\\\f/tovik\"");
    EXPECT_EQ(main["Name"], "Line\\nbreak");
}

}  // namespace
