// The game folder's installed record: what the reader accepts, the warnings it gives for what it
// refuses, the writer's exact format, and the library built from it at start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/config/resources.hpp"
#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "games/installed.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik::games {
namespace {
namespace fs = std::filesystem;
using engine::log::Level;

// Binary mode and an explicit length put the bytes on disk as given: no line break is translated,
// and a NUL or a byte outside UTF-8 goes through. Parent folders are not created and a failed open
// is not reported, so the folder must exist before the call.
void write_file(const fs::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Read in binary as well, so a comparison sees the exact bytes on either system. A file that
// cannot be opened reads as an empty string.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<engine::log::CapturedLine> warnings(const engine::log::Capture& log) {
    std::vector<engine::log::CapturedLine> out;
    for (auto& line : log.lines())
        if (line.level == Level::warning) out.push_back(line);
    return out;
}

// The capture runs from construction, so lines logged during set-up are in it too. A test that
// counts warnings after an earlier read clears the log first.
struct GameFolder : ::testing::Test {
    fs::path dir = tovik::testing::make_temp_dir("installed");
    engine::log::Capture log;

    // A valid record is not enough for the reader: the executable it names must also exist in the
    // folder. The client is put here so that a refusal in a test comes from what that test
    // changed.
    void SetUp() override {
        (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));  // first one takes
        write_file(dir / "ulmora-client.exe", "client");
    }
    // With the error code overload, a folder that cannot be removed does not throw out of the
    // tear-down.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST(ExeName, keeps_the_name_a_plain_executable_file_name) {
    struct Case {
        std::string name;
        bool safe;
    };
    // The extension counts in any letter case, but the dot is required: "exe" alone is refused.
    // The name with the NUL is built with its length, 7, because a plain literal would stop at the
    // NUL and test just "a".
    const std::vector<Case> cases{
        {"ulmora-client.exe", true},
        {"U.EXE", true},
        {"a.Exe", true},
        {"", false},
        {"a/b.exe", false},
        {"a\\b.exe", false},
        {"c:x.exe", false},
        {".", false},
        {"..", false},
        {"x.txt", false},
        {"exe", false},
        {"a\x01.exe", false},
        {"a\x7f.exe", false},
        {std::string("a\0b.exe", 7), false},
        {"a\n.exe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_safe_exe_name(c.name), c.safe) << '"' << c.name << '"';
}

TEST_F(GameFolder, the_reading_rules_for_each_form_of_the_record) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<InstalledInfo> expected;  // none: invalid, with the warning
    };
    // All four values differ from what the reader fills in by itself (0 and "x64"), so a key that
    // was skipped shows up as a difference.
    const InstalledInfo full{"1.2.3", "ulmora-client.exe", 1700000000, "arm64"};
    // Only installed_at and arch may be left out; they then read as 0 and "x64". A key with the
    // wrong type is refused, not replaced by its default. The 64-bit case is one above the largest
    // signed value, 9223372036854775807. Cases with raw bytes or line breaks use ordinary
    // literals, since a raw string would keep the escapes as text.
    const std::vector<Case> cases{
        {"only version and exe", R"({"version":"1.2.3","exe":"ulmora-client.exe"})",
         InstalledInfo{"1.2.3", "ulmora-client.exe", 0, "x64"}},
        {"any key order, white space around",
         " \n{\"arch\":\"arm64\",\"installed_at\":1700000000,\"exe\":\"ulmora-client.exe\",\"version\":\"1.2.3\"}\n ",
         full},
        {"an extra key is ignored",
         R"({"version":"1.2.3","exe":"ulmora-client.exe","installed_at":1700000000,"arch":"arm64","channel":{"a":[1]}})",
         full},
        {"a negative time", R"({"version":"1","exe":"ulmora-client.exe","installed_at":-5})",
         InstalledInfo{"1", "ulmora-client.exe", -5, "x64"}},
        {"version given twice", R"({"version":"1.2.3","version":"1.2.4","exe":"ulmora-client.exe"})", std::nullopt},
        {"exe missing", R"({"version":"1.2.3"})", std::nullopt},
        {"version missing", R"({"exe":"ulmora-client.exe"})", std::nullopt},
        {"time as a text", R"({"version":"1","exe":"ulmora-client.exe","installed_at":"5"})", std::nullopt},
        {"time as a fraction", R"({"version":"1","exe":"ulmora-client.exe","installed_at":1.5})", std::nullopt},
        {"time past 64 bits", R"({"version":"1","exe":"ulmora-client.exe","installed_at":9223372036854775808})",
         std::nullopt},
        {"arch as a number", R"({"version":"1","exe":"ulmora-client.exe","arch":64})", std::nullopt},
        {"anything after the object", R"({"version":"1","exe":"ulmora-client.exe"} x)", std::nullopt},
        {"a second object", R"({"version":"1","exe":"ulmora-client.exe"}{})", std::nullopt},
        {"the array form", R"(["1","ulmora-client.exe",0,"x64"])", std::nullopt},
        {"not JSON", "version=1", std::nullopt},
        {"not UTF-8 inside a text", "{\"version\":\"1\xff\",\"exe\":\"ulmora-client.exe\"}", std::nullopt},
        {"not UTF-8 outside the texts", "{\"version\":\"1\",\"exe\":\"ulmora-client.exe\"}\xc3", std::nullopt},
        {"a Latin-1 exe name", "{\"version\":\"1\",\"exe\":\"ulm\xf3ra.exe\"}", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        write_file(dir / "installed.json", c.text);
        // Cleared before the read, so the count below belongs to this case alone.
        log.clear();
        EXPECT_EQ(load_installed_info(dir), c.expected) << c.what;
        const auto lines = warnings(log);
        if (c.expected) {
            EXPECT_TRUE(lines.empty()) << c.what;
        } else {
            // An assertion, not an expectation, because the next line indexes the first element; a
            // failure ends the whole test, later cases included.
            ASSERT_EQ(lines.size(), 1u) << c.what;
            // Finding the prefix at position 0 means "starts with". The reason after it is left
            // open, as it differs between cases.
            EXPECT_EQ(lines[0].text.rfind("Invalid installed.json for ulmora: ", 0), 0u) << c.what << ": " << lines[0].text;
        }
    }
}

TEST_F(GameFolder, an_exe_that_is_no_plain_file_name_makes_the_record_invalid) {
    // Each of these would point outside the folder, at a drive, or at something that is not a
    // program; files of those names are put where they point where that is possible.
    fs::create_directories(dir / "a");
    // With a real file at this path, the refusal can only come from the name, not from a missing
    // client.
    write_file(dir / "a" / "b.exe", "client");
    write_file(dir / "x.txt", "client");
    for (std::string exe : {"", "a/b.exe", "a\\\\b.exe", "c:x.exe", "..", "x.txt", "a\\u0001.exe", "a\\u0000.exe"}) {
        write_file(dir / "installed.json", R"({"version":"1","exe":")" + exe + R"("})");
        log.clear();
        EXPECT_EQ(load_installed_info(dir), std::nullopt) << exe;
        const auto lines = warnings(log);
        ASSERT_EQ(lines.size(), 1u) << exe;
        EXPECT_EQ(lines[0].text.rfind("Invalid installed.json for ulmora: invalid exe: ", 0), 0u) << lines[0].text;
        EXPECT_EQ(lines[0].text.find_first_of("\x01\n"), std::string::npos) << "control characters are escaped";
    }
}

// The steps share one folder and build on each other: each starts from the files the last one
// left, so their order matters.
TEST_F(GameFolder, what_the_folder_holds_decides_with_one_warning_at_most) {
    const std::string valid = R"({"version":"1.0.0","exe":"ulmora-client.exe","installed_at":7,"arch":"x64"})";
    const InstalledInfo record{"1.0.0", "ulmora-client.exe", 7, "x64"};

    // No record: not installed, and nothing worth a line.
    EXPECT_EQ(load_installed_info(dir), std::nullopt);
    // This looks at lines of all levels, and without a clear, so set-up must not log anything
    // either.
    EXPECT_TRUE(log.lines().empty());

    write_file(dir / "installed.json", valid);
    EXPECT_EQ(load_installed_info(dir), record);

    // A marker beside a valid record and client: the install never finished.
    write_file(dir / "install.pending", "");
    // The marker is an empty file, so its presence alone decides, ahead of a record and client
    // that were accepted just before.
    log.clear();
    EXPECT_EQ(load_installed_info(dir), std::nullopt);
    ASSERT_EQ(warnings(log).size(), 1u);
    EXPECT_EQ(warnings(log)[0].text, "ulmora: previous install was interrupted — needs to be installed again");
    fs::remove(dir / "install.pending");

    // The client deleted, then restored: each read looks again.
    fs::remove(dir / "ulmora-client.exe");
    log.clear();
    EXPECT_EQ(load_installed_info(dir), std::nullopt);
    ASSERT_EQ(warnings(log).size(), 1u);
    EXPECT_EQ(warnings(log)[0].text, "ulmora registered as installed but ulmora-client.exe is missing");
    write_file(dir / "ulmora-client.exe", "client");
    EXPECT_EQ(load_installed_info(dir), record);

    // A folder named like the client is no client.
    fs::remove(dir / "ulmora-client.exe");
    // The file has to go first, since a folder cannot be created over it. A check for mere
    // existence would accept this.
    fs::create_directory(dir / "ulmora-client.exe");
    EXPECT_EQ(load_installed_info(dir), std::nullopt);

    // A folder named like the record cannot be read: as if there were no record.
    fs::remove(dir / "installed.json");
    fs::create_directory(dir / "installed.json");
    // The read above may have logged about the client, so the log is emptied before silence is
    // expected.
    log.clear();
    EXPECT_EQ(load_installed_info(dir), std::nullopt);
    EXPECT_TRUE(warnings(log).empty());
}

TEST_F(GameFolder, the_written_record_is_pretty_without_a_final_line_break_and_reads_back_equal) {
    // The quotes and the backslash in the version force the writer to escape: the file must hold
    // \" and \\, and the reader must turn them back.
    const InstalledInfo info{"2.0.0 \"beta\"\\x", "ulmora-client.exe", 1700000123, "arm64"};
    // An older record with an extra key is replaced in place; the key is gone.
    write_file(dir / "installed.json", R"({"version":"1","exe":"ulmora-client.exe","channel":"beta","padding":"................"})");
    ASSERT_TRUE(save_installed_info(dir, info));
    // The whole file is compared, which fixes key order, the two-space indent and the bare \n, and
    // would show anything left of the older record.
    EXPECT_EQ(read_file(dir / "installed.json"),
              "{\n"
              "  \"version\": \"2.0.0 \\\"beta\\\"\\\\x\",\n"
              "  \"exe\": \"ulmora-client.exe\",\n"
              "  \"installed_at\": 1700000123,\n"
              "  \"arch\": \"arm64\"\n"
              "}");
    EXPECT_EQ(load_installed_info(dir), info);

    // The time is 0, which is also what a record without installed_at reads as, so this proves the
    // round trip and not that the key was written.
    const InstalledInfo before_1970{"1", "ulmora-client.exe", 0, "x64"};
    ASSERT_TRUE(save_installed_info(dir, before_1970));
    EXPECT_EQ(load_installed_info(dir), before_1970);
}

TEST_F(GameFolder, a_record_that_cannot_be_written_gives_the_translated_register_error) {
    // The folder was never created, so there is nowhere to put the record.
    auto saved = save_installed_info(dir / "missing-folder", InstalledInfo{"1", "ulmora-client.exe", 0, "x64"});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().rfind("Failed to register the installation: ", 0), 0u) << saved.error();
    // Something must follow the prefix: a message without its cause fails here.
    EXPECT_GT(saved.error().size(), std::string("Failed to register the installation: ").size());
}

// The library reads the default game folder; the folder rules are redirected into the test's own.
struct DefaultGameFolder : GameFolder {
    tovik::testing::EnvGuard env;
    fs::path game;

    void SetUp() override {
        // Called by hand because this override hides the base one; without it the catalogues would
        // not be installed.
        GameFolder::SetUp();
        // One variable for each system's folder rule. Both must be set before the default folder
        // is asked for, or the path would lie outside the test's own folder.
        env.set("XDG_DATA_HOME", dir.string().c_str());
        env.set("SystemDrive", dir.string().c_str());
        game = core::default_game_install_dir();
        fs::create_directories(game);
        // The base put its client in the outer folder; the record read here is checked against
        // this one.
        write_file(game / "ulmora-client.exe", "client");
    }
};

TEST_F(DefaultGameFolder, the_new_library_holds_the_installed_record_and_checks_until_the_manifest) {
    // The order matters: the record is written in the second pass and not removed, so the pass
    // without it has to come first.
    for (bool installed : {false, true}) {
        if (installed)
            write_file(game / "installed.json", R"({"version":"1.0.0","exe":"ulmora-client.exe"})");
        GameLibrary library = new_game_library();
        const GameEntry& entry = library.game_entry(GameId::ulmora());
        EXPECT_EQ(entry.installed.has_value(), installed);
        // A record on disk does not make the game ready by itself; the status is the same in both
        // passes.
        EXPECT_EQ(entry.status.kind, GameStatus::Kind::Checking) << installed;
        EXPECT_TRUE(library.checking);
        EXPECT_FALSE(library.refresh_pending || library.manifest_error || library.launcher_release ||
                     library.bundle_version);
        EXPECT_FALSE(entry.release || entry.downloaded_package || entry.dev_client || entry.client_process ||
                     entry.maintenance || entry.is_update);
    }
}

}  // namespace
}  // namespace tovik::games
