/*
 * Checks how settings reach the launcher: text is parsed into pairs, one file is chosen from a
 * folder, its pairs are merged into the process environment, and config objects are built from
 * that environment. The parsing tests work on strings and streams, while the file tests use real
 * temporary folders. Environment variables belong to the whole process, so the tests that set them
 * go through an EnvGuard.
 */
#include "core/config/config.hpp"
#include "core/config/resources.hpp"
#include "engine/app/app.hpp"
#include "platform/process_info.hpp"

#include "tests/support/env_guard.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <streambuf>

namespace {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Owns one test's folder: the destructor removes it with all its contents, also when a failed
// ASSERT leaves the test early.
struct TempDir {
    fs::path path;
    TempDir() { path = tovik::testing::make_temp_dir("tovik-config"); }
    ~TempDir() { fs::remove_all(path); }
};

using tovik::testing::EnvGuard;

// A malformed line ends the parsing for good instead of being skipped: after "this is not a pair"
// the well-formed B=2 is dropped too, while A=1 is kept.
TEST(Dotenv, parses_pairs_up_to_the_first_malformed_line) {
    struct Case {
        const char* name;
        std::string text;
        Pairs expected;
    };
    // In these cases a # opens a comment at the start of a line or after a space, so x#y keeps it,
    // as does quoted text. Inside double quotes a backslash and n become a line end. An empty
    // value still makes a pair.
    const Case cases[] = {
        {"plain", "A=1\nB = two words \n", {{"A", "1"}, {"B", "two words"}}},
        {"comments and blanks", "# top\n\n  A=1 # note\nB=x#y\n", {{"A", "1"}, {"B", "x#y"}}},
        {"crlf", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "A=1\n",
         {{"A", "1"}}},
        {"quotes", "A='a # b'\nB=\"x\\ny\"\nC=\"\"\n", {{"A", "a # b"}, {"B", "x\ny"}, {"C", ""}}},
        {"export prefix", "export A=1\n", {{"A", "1"}}},
        {"malformed line in the middle", "A=1\nthis is not a pair\nB=2\n", {{"A", "1"}}},
        {"bad key", "A=1\n9X=2\nB=3\n", {{"A", "1"}}},
        {"unterminated quote", "A=1\nB=\"open\nC=3\n", {{"A", "1"}}},
        {"junk after a quote", "A='x' y\n", {}},
        {"empty value", "A=\nB=2", {{"A", ""}, {"B", "2"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::core::config::parse_dotenv(c.text), c.expected) << c.name;
    }
}

// Gives its text, then fails the next read as a disk error would.
class FailingAfter : public std::streambuf {
public:
    // The get area points into the member, not the parameter, which has been moved from and ends
    // with the constructor.
    explicit FailingAfter(std::string text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    // Reached once the buffered text is used up. An istream with the default exception mask
    // catches what its buffer throws and sets badbit, so the reader meets a failed stream and not
    // an exception.
    int_type underflow() override { throw std::ios_base::failure("read error"); }

private:
    // Backs the get area, so it must not change while the stream is being read.
    std::string text_;
};

TEST(ConfigFile, a_read_error_keeps_the_pairs_of_the_whole_lines_before_it) {
    struct Case {
        const char* name;
        std::string text;  // what was read before the error
        Pairs expected;
    };
    const Case cases[] = {
        {"after a line end", "A=1\nB=2\n", {{"A", "1"}, {"B", "2"}}},
        // "B=2" may have been "B=20": the cut line is not applied.
        {"inside a value", "A=1\nB=2", {{"A", "1"}}},
        {"inside a quoted value", "A=1\nB=\"two\nlines", {{"A", "1"}}},
        {"crlf lines", "A=1\r\nB=2\r\nC", {{"A", "1"}, {"B", "2"}}},
        {"at the first byte", "", {}},
        {"inside the first line", "A=1", {}},
    };
    for (const Case& c : cases) {
        FailingAfter source(c.text);
        std::istream in(&source);
        EXPECT_EQ(tovik::core::config::read_config_pairs(in), c.expected) << c.name;
        // badbit tells a read error from a plain end of input, which sets eofbit and perhaps
        // failbit. It also proves that the reader did run into the failure.
        EXPECT_TRUE(in.bad()) << c.name;
    }
    // Without an error the last line counts whole, line end or not.
    std::istringstream complete("A=1\nB=2");
    // The same text as the "inside a value" case, but here the input truly ends, so B=2 is kept.
    EXPECT_EQ(tovik::core::config::read_config_pairs(complete), (Pairs{{"A", "1"}, {"B", "2"}}));
}

TEST(ConfigFile, only_the_first_candidate_that_is_a_file_is_used) {
    TempDir dir;
    EXPECT_FALSE(tovik::core::config::find_config_file(dir.path));

    // The temporary stream closes at the end of the statement, so the file is complete before the
    // search runs.
    std::ofstream(dir.path / ".env.production") << "A=production\n";
    EXPECT_EQ(tovik::core::config::find_config_file(dir.path), dir.path / ".env.production");

    // A folder with the preferred name is not a file, so the search passes over it to the next
    // candidate.
    fs::create_directory(dir.path / "settings.cfg");
    EXPECT_EQ(tovik::core::config::find_config_file(dir.path), dir.path / ".env.production");

    fs::remove(dir.path / "settings.cfg");
    std::ofstream(dir.path / "settings.cfg") << "A=settings\n";
    // Now settings.cfg is a regular file and wins, although .env.production still exists.
    EXPECT_EQ(tovik::core::config::find_config_file(dir.path), dir.path / "settings.cfg");
}

TEST(ConfigFile, the_environment_wins_over_the_file) {
    TempDir dir;
    EnvGuard env;
    env.set("TOVIK_T_SET", "from-env");
    // A null value unsets the variable, so TOVIK_T_NEW is free for the file to supply.
    env.set("TOVIK_T_NEW", nullptr);
    env.set("TOVIK_T_AFTER", nullptr);
    // The !! line is malformed and ends the parsing: TOVIK_T_NEW before it is applied,
    // TOVIK_T_AFTER behind it is not.
    std::ofstream(dir.path / "settings.cfg") << "TOVIK_T_SET=from-file\nTOVIK_T_NEW=from-file\n!!\nTOVIK_T_AFTER=1\n";
    tovik::core::config::apply_config_file(dir.path / "settings.cfg");
    EXPECT_EQ(platform::get_env("TOVIK_T_SET"), "from-env");
    EXPECT_EQ(platform::get_env("TOVIK_T_NEW"), "from-file");
    EXPECT_FALSE(platform::get_env("TOVIK_T_AFTER"));
}

TEST(ServerConfig, port_and_host_come_from_the_environment_with_defaults) {
    EnvGuard env;
    struct Case {
        const char* value;
        std::uint16_t port;
    };
    // The whole value must be a decimal number from 0 to 65535; one plus sign and leading zeros
    // are accepted. Anything else, such as 65536 or a number with a space beside it, gives 5100 as
    // if the variable were unset.
    const Case cases[] = {{nullptr, 5100}, {"5101", 5101},
                          {"+5101", 5101}, {"005101", 5101},
                          {"0", 0},        {"65535", 65535},
                          {"65536", 5100}, {"-1", 5100},
                          {" 5101", 5100}, {"5101 ", 5100},
                          {"51a01", 5100}, {"+", 5100},
                          {"", 5100},      {"99999999999999999999", 5100}};
    for (const Case& c : cases) {
        env.set("ULMORA_SERVER_PORT", c.value);
        EXPECT_EQ(tovik::core::server_config_from_env().port, c.port) << (c.value ? c.value : "(unset)");
    }
    env.set("ULMORA_SERVER_HOST", nullptr);
    EXPECT_EQ(tovik::core::server_config_from_env().host, "127.0.0.1");
    // Unlike the port, an empty host is taken as given; the default is for an unset variable.
    env.set("ULMORA_SERVER_HOST", "");
    EXPECT_EQ(tovik::core::server_config_from_env().host, "");
    env.set("ULMORA_SERVER_HOST", "login.example");
    EXPECT_EQ(tovik::core::server_config_from_env().host, "login.example");
}

TEST(Folders, data_and_game_folders_follow_the_user_folders) {
    EnvGuard env;
    // XDG_DATA_HOME sets the base for user data, so the expected paths do not depend on the home
    // folder of whoever runs the test.
    env.set("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(tovik::core::launcher_data_dir(), fs::path("/srv/data/Tovik"));
    EXPECT_EQ(tovik::core::default_game_install_dir(), fs::path("/srv/data/TovikTecnologia/Ulmora"));
    // The Windows drive variable takes no part here.
    env.set("SystemDrive", "D:");
    EXPECT_EQ(tovik::core::default_game_install_dir(), fs::path("/srv/data/TovikTecnologia/Ulmora"));
}

TEST(LauncherConfig, addresses_share_the_service_base_and_switches_are_off) {
    auto config = tovik::core::built_in_launcher_config();
    EXPECT_EQ(config.manifest_url, config.api_base_url + "/v1/updates/manifest");
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(config.api_base_url.rfind("https://", 0), 0u);
    // The paths added to the base begin with a slash, so one at its end would be doubled.
    EXPECT_NE(config.api_base_url.back(), '/');
    EXPECT_FALSE(config.dev_mode);
    EXPECT_FALSE(config.legal_fetch_flag);
    EXPECT_FALSE(config.dev_client_dir);
    EXPECT_EQ(tovik::core::GameConfig{}.version, "0.1.6");
}

}  // namespace

namespace {

TEST(ResourcesPlugin, inserts_the_three_resources_and_keeps_one_inserted_before) {
    EnvGuard env;
    // If the plugin replaced the ServerConfig inserted below, its host would read "from-env"
    // instead of "given".
    env.set("ULMORA_SERVER_HOST", "from-env");
    env.set("TOVIK_LAUNCHER_ENV", "staging");
    engine::App app;
    app.insert_resource(tovik::core::ServerConfig{"given", 7000});
    app.add_plugin(tovik::core::ResourcesPlugin());
    const auto* server = app.world().resource<tovik::core::ServerConfig>();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->host, "given");
    EXPECT_EQ(server->port, 7000);
    ASSERT_NE(app.world().resource<tovik::core::GameConfig>(), nullptr);
    // No GameConfig was inserted beforehand, so this one was built from the variable set above.
    EXPECT_EQ(app.world().resource<tovik::core::GameConfig>()->environment, "staging");
    EXPECT_NE(app.world().resource<tovik::core::LauncherConfig>(), nullptr);
}

}  // namespace
