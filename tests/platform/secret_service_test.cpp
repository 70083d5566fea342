// Runs inside tests/platform/run_with_keyring.sh: a private bus with an unlocked keyring daemon.
#include "core/session/handoff.hpp"
#include "core/session/session_store.hpp"
#include "engine/log/log.hpp"
#include "platform/credential_store.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using engine::log::Capture;
using engine::log::Level;

// The status is the exit code of the command, or -1 if it could not be started or was ended by a
// signal.
struct Lookup {
    int status = -1;
    std::string bytes;
};

// What another program sees through the Secret Service.
Lookup secret_tool_lookup(const std::string& key) {
    // The key stands between single quotes for the shell, so it must not hold a single quote
    // itself.
    const std::string command = "secret-tool lookup service tovik-launcher username '" + key + "' 2>/dev/null";
    Lookup out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[4096];
    // Output is taken by count and not as a C string, because UTF-16 text has a zero byte after
    // each ASCII character and would be cut at the first one.
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.bytes.append(buf, n);
    // pclose waits for the command and returns a wait status, from which the exit code still has
    // to be extracted.
    const int rc = ::pclose(pipe);
    out.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Stores raw bytes as another program would.
int secret_tool_store(const std::string& key, const std::string& bytes) {
    const std::string command =
        "secret-tool store --label='" + key + ".tovik-launcher' service tovik-launcher username '" + key + "'";
    FILE* pipe = ::popen(command.c_str(), "w");
    if (pipe == nullptr) return -1;
    // The length is passed so that zero bytes get through. The pclose that follows ends the tool's
    // input and waits for it, so the secret is stored before the caller goes on.
    std::fwrite(bytes.data(), 1, bytes.size(), pipe);
    const int rc = ::pclose(pipe);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Adds a zero high byte after each character, which is right for ASCII input alone: "rt" becomes
// 72 00 74 00. No byte order mark is written.
std::string utf16le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

class SecretService : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running. The members below are built
        // earlier, with the fixture object itself.
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run through run_with_keyring.sh";
    }
    // Must stay declared before `backends`, whose initialiser dereferences it; members are built
    // in the order of declaration.
    std::unique_ptr<platform::CredentialStore> store = platform::make_system_credential_store();
    // The clock stands still at 1700000000, so the times in the stored records can be compared as
    // exact text.
    tovik::SessionBackends backends{*store, platform::user_app_data_dirs(), [] {
                                        return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
                                    }};
};

TEST_F(SecretService, session_is_saved_loaded_and_cleared_in_the_keyring_and_seen_by_other_programs) {
    Capture log;
    tovik::save_session(backends, tovik::kGameKey, base::SecretString("rt-0123456789"), 42, "Kestrel");
    EXPECT_TRUE(log.contains(Level::debug, "Session saved to keyring for player_id=42"));
    EXPECT_FALSE(fs::exists(*tovik::fallback_session_path(backends.dirs, tovik::kGameKey)));

    const auto token = secret_tool_lookup("session:ulmora:refresh_token");
    EXPECT_EQ(token.status, 0);
    // The 13 characters of the token are 26 bytes in the keyring.
    EXPECT_EQ(token.bytes, utf16le("rt-0123456789"));
    const auto meta = secret_tool_lookup("session:ulmora:meta");
    // Comparing the whole text pins the field names, their order and the lack of spaces, and shows
    // that the token is not repeated in this entry.
    EXPECT_EQ(meta.bytes, utf16le(R"({"player_id":42,"nickname":"Kestrel","saved_at":1700000000})"));

    auto loaded = tovik::load_session(backends, tovik::kGameKey);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->refresh_token.view(), "rt-0123456789");
    EXPECT_EQ(loaded->nickname, "Kestrel");
    EXPECT_EQ(loaded->player_id, 42);
    EXPECT_EQ(loaded->saved_at, 1700000000);
    EXPECT_TRUE(log.contains(Level::debug, "Session loaded from keyring for player_id=42"));

    tovik::clear_session(backends, tovik::kGameKey);
    // secret-tool exits with a non-zero code when it finds no match, so both entries of the
    // session have to be gone here.
    EXPECT_NE(secret_tool_lookup("session:ulmora:refresh_token").status, 0);
    EXPECT_NE(secret_tool_lookup("session:ulmora:meta").status, 0);
    EXPECT_FALSE(tovik::load_session(backends, tovik::kGameKey).has_value());
}

TEST_F(SecretService, slot_left_by_another_program_is_taken_and_an_odd_blob_stays) {
    // The values go by position, not by name: the first comes back as the refresh token and the
    // third as the nickname.
    ASSERT_EQ(secret_tool_store("return:ulmora", utf16le(R"(["rt-returned",7,"Wren",true,1700000001])")), 0);
    auto returned = tovik::take_returned_session(backends, tovik::kGameKey);
    ASSERT_TRUE(returned.has_value());
    EXPECT_EQ(returned->refresh_token.view(), "rt-returned");
    EXPECT_EQ(returned->nickname, "Wren");
    // A successful take also empties the slot, so the same session cannot be picked up twice.
    EXPECT_NE(secret_tool_lookup("return:ulmora").status, 0);

    // Plain UTF-8 of odd length is no slot text: it is not taken, and goes with the next delete.
    ASSERT_EQ(secret_tool_store("return:ulmora", "abc"), 0);
    EXPECT_FALSE(tovik::take_returned_session(backends, tovik::kGameKey).has_value());
    EXPECT_EQ(secret_tool_lookup("return:ulmora").bytes, "abc");
    // Deletion goes by the name of the slot, so content that cannot be decoded does not stand in
    // its way.
    tovik::delete_handoff(backends, "return:ulmora");
    EXPECT_NE(secret_tool_lookup("return:ulmora").status, 0);
}

TEST_F(SecretService, handoff_record_is_left_for_the_client_in_the_keyring) {
    Capture log;
    ASSERT_TRUE(tovik::write_handoff(backends, tovik::kGameKey, base::SecretString("rt-h"), 5, "Fen", true));
    EXPECT_EQ(
        secret_tool_lookup("handoff:ulmora").bytes,
        utf16le(
            R"({"refresh_token":"rt-h","player_id":5,"nickname":"Fen","persistent":true,"created_at":1700000000})"));
    EXPECT_FALSE(fs::exists(*tovik::handoff_file_path(backends.dirs, "handoff:ulmora")));
    // Success is silent: even a debug line from the write would fail this check.
    EXPECT_TRUE(log.lines().empty());

    tovik::delete_handoff(backends, "handoff:ulmora");
    EXPECT_NE(secret_tool_lookup("handoff:ulmora").status, 0);
}

TEST_F(SecretService, missing_slot_is_no_entry) {
    // Opening an entry succeeds though nothing is stored under the name; the absence shows when
    // the entry is read or deleted.
    auto entry = platform::CredentialEntry::open(*store, "logout:ulmora");
    ASSERT_TRUE(entry);
    auto text = entry.value().get_text();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, platform::CredentialErrorKind::no_entry);
    auto removed = entry.value().delete_credential();
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, platform::CredentialErrorKind::no_entry);
}

}  // namespace
