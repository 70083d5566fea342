/*
 * Checks how a session is saved, loaded, cleared and migrated across two places: a keyring, which
 * holds the refresh token and the meta JSON as two credentials, and an owner-only JSON file in the
 * config folder. A save tries the keyring first and removes the file on success; a load reads the
 * keyring first and turns to the file when it finds no usable pair. Tests prepare the fixture's
 * shared backends, store and log, inject failures by operation and key, then compare log lines,
 * credentials and file. The last tests feed the meta reader directly, without the fixture.
 */
#include "core/session/session_store.hpp"

#include "session_fixture.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tovik::testing {
namespace {

using platform::CredentialErrorKind;
using platform::fake::CredentialOp;

// Tests compare this text whole with the logged line, so a change of wording or punctuation in the
// store's warning has to be made here too.
constexpr const char* kFallbackWarning =
    "Keyring unavailable, falling back to a PLAINTEXT session file in the config dir (owner-only permissions; refresh "
    "token readable by any process of this user)";
// Serves both as the exact bytes a fallback save must write, key order included, and as valid
// input for loads. The values are the defaults of save(), and 1700000000 is the fixture's clock in
// seconds since 1970.
const std::string kSavedFile = R"({"refresh_token":"rt-1","player_id":42,"nickname":"Kestrel","saved_at":1700000000})";
// The same fields without the token, which has a credential to itself.
const std::string kSavedMeta = R"({"player_id":42,"nickname":"Kestrel","saved_at":1700000000})";

using SessionStore = SessionFixture;

// Called without extra arguments, it stores just the values in kSavedFile and kSavedMeta, so the
// results can be compared with those constants.
void save(const SessionBackends& b, std::string token = "rt-1", std::int32_t id = 42, std::string nick = "Kestrel") {
    save_session(b, "ulmora", base::SecretString(token), id, std::move(nick));
}

// The older file is planted first to show that a save that reached the keyring also removes a
// leftover plaintext copy. The expected lines fix the order too: the keyring save is logged before
// the file is cleared.
TEST_F(SessionStore, save_with_a_working_store_leaves_two_credentials_and_removes_an_older_file) {
    spit(session_file(), "older");
    save(backends);

    EXPECT_EQ(store.text_of("session:ulmora:refresh_token"), "rt-1");
    EXPECT_EQ(store.text_of("session:ulmora:meta"), kSavedMeta);
    EXPECT_FALSE(fs::exists(session_file()));
    EXPECT_EQ(lines(), (std::vector<CapturedLine>{{Level::debug, "Session saved to keyring for player_id=42"},
                                                  {Level::debug, "Fallback session file cleared"}}));
}

// One way for a keyring save to break: op and key together pick the store step that fails, for
// example the write of the meta credential but not the write of the token.
struct SaveFailure {
    const char* name;
    CredentialOp op;
    const char* key;
    // Compared for equality, not as a prefix, so it has to end with the text of the injected
    // error.
    std::string expected_first_warning;
    // Whether the token credential may remain after the failed save. It is false in the four cases
    // below, because a token without its meta is only half a session.
    bool token_left;
};
// Cases show by their name in test listings.
void PrintTo(const SaveFailure& c, std::ostream* os) { *os << c.name; }

class SaveFallsBack : public SessionFixture, public ::testing::WithParamInterface<SaveFailure> {};

// Runs one save with one broken store step. Three log lines must follow in this order: the step
// that failed, the plaintext notice, and the save to the file. Log lines are compared as a whole
// vector, so an extra line fails the test as well.
TEST_P(SaveFallsBack, failed_store_step_is_logged_and_the_session_goes_to_an_owner_only_file) {
    const auto& c = GetParam();
    store.fail(c.op, CredentialErrorKind::platform_failure, c.key);
    save(backends);

    EXPECT_EQ(lines(), (std::vector<CapturedLine>{{Level::warning, c.expected_first_warning},
                                                  {Level::warning, kFallbackWarning},
                                                  {Level::debug, "Session saved to fallback file for player_id=42"}}));
    EXPECT_EQ(slurp(session_file()), kSavedFile);
    // Both modes matter: 0600 keeps other users from reading the token, and 0700 on the folder
    // keeps them from listing or entering it.
    EXPECT_EQ(mode_of(session_file()), 0600u);
    EXPECT_EQ(mode_of(session_file().parent_path()), 0700u);
    EXPECT_EQ(store.has("session:ulmora:refresh_token"), c.token_left);
}

// The error text that the injected failure produces. The cases append it to their own prefix to
// form the complete warning.
const std::string kInjected = injected(CredentialErrorKind::platform_failure);

// Each of the two credentials fails once at admit and once at write. The last argument turns the
// case name into part of the test name, so names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, SaveFallsBack,
    ::testing::Values(SaveFailure{"token_entry_refused", CredentialOp::admit, "session:ulmora:refresh_token",
                                  "Failed to create keyring token entry: " + kInjected, false},
                      SaveFailure{"meta_entry_refused", CredentialOp::admit, "session:ulmora:meta",
                                  "Failed to create keyring meta entry: " + kInjected, false},
                      SaveFailure{"token_write_fails", CredentialOp::write, "session:ulmora:refresh_token",
                                  "Failed to store refresh token in keyring: " + kInjected, false},
                      // The token written a moment before is taken back: no token from this save stays.
                      SaveFailure{"meta_write_fails", CredentialOp::write, "session:ulmora:meta",
                                  "Failed to store session meta in keyring: " + kInjected, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A token the keyring cannot take because of its length must not be cut or lost: it ends in the
// file and loads back with its 1281 characters intact.
TEST_F(SessionStore, token_longer_than_the_store_limit_ends_in_the_file) {
    const std::string token(1281, 't');
    save(backends, token);

    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines()[0].level, Level::warning);
    EXPECT_EQ(lines()[0].text.rfind("Failed to store refresh token in keyring: ", 0), 0u) << lines()[0].text;
    EXPECT_NE(lines()[0].text.find("encoded text"), std::string::npos) << lines()[0].text;
    EXPECT_TRUE(log.contains(Level::debug, "Session saved to fallback file for player_id=42"));
    // The length is refused before the store's write is reached, so the count stays at zero, for
    // the meta credential as well.
    EXPECT_EQ(store.write_calls, 0);
    auto loaded = load_session(backends, "ulmora");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->refresh_token.view(), token);
}

// Walks through three ways the file fallback can fail after the keyring has already refused the
// write: no config folder is known, the session folder cannot be created, and the file cannot be
// written. Each has its own warning.
TEST_F(SessionStore, fallback_that_cannot_be_written_is_logged_and_nothing_is_stored) {
    // No key is given, so the failure is not tied to one credential and stays in force for the
    // three saves of this test.
    store.fail(CredentialOp::write, CredentialErrorKind::no_storage_access);

    backends.dirs.roaming.reset();
    save(backends);
    EXPECT_TRUE(log.contains(Level::warning, "Could not determine config directory for fallback session storage"));

    // A file where the folder should be.
    backends.dirs.roaming = root / "config";
    // A regular file now has the name of the session folder, so creating that folder fails before
    // the session file is touched.
    spit(root / "config" / "tovik-launcher", "not a folder");
    log.clear();
    save(backends);
    EXPECT_TRUE(log.contains_fragment(Level::warning, "Failed to create session directory: "));

    // A folder where the file should be.
    fs::remove(root / "config" / "tovik-launcher");
    // The blocking file had to go first, or this call would fail. It makes a directory named like
    // the session file, so the folder step now succeeds and the write itself fails.
    fs::create_directories(session_file());
    log.clear();
    save(backends);
    EXPECT_TRUE(log.contains_fragment(Level::warning, "Failed to write fallback session file: "));
    // Neither success line, for keyring or for file, may appear when the session was stored
    // nowhere.
    EXPECT_FALSE(log.contains_fragment(Level::debug, "Session saved"));
}

TEST_F(SessionStore, nickname_that_cannot_be_written_as_json_stores_nothing) {
    // The byte C3 opens a two-byte UTF-8 sequence, but the bracket after it is not a continuation
    // byte, so the nickname is invalid. It goes into both JSON records, which is why the fallback
    // fails for the same reason as the meta.
    save(backends, "rt-1", 42, "bad\xC3(");
    EXPECT_EQ(lines(), (std::vector<CapturedLine>{
                           {Level::warning, "Failed to serialize session meta: a text is not valid UTF-8"},
                           {Level::warning, kFallbackWarning},
                           {Level::warning, "Failed to serialize fallback session: a text is not valid UTF-8"}}));
    // The token itself was valid, yet it must not be stored alone when its meta cannot be
    // serialized.
    EXPECT_TRUE(store.credentials.empty());
    EXPECT_FALSE(fs::exists(session_file()));
}

// When the token write fails, the save must leave the credentials of the previous session as they
// were, token and meta together. Mixing the earlier token with the later meta would load a session
// that never existed.
TEST_F(SessionStore, token_write_failure_keeps_the_earlier_pair_which_loads_again) {
    save(backends, "rt-earlier", 1, "Earlier");
    store.fail(CredentialOp::write, CredentialErrorKind::platform_failure, "session:ulmora:refresh_token");
    save(backends, "rt-later", 2, "Later");
    store.heal();

    // The later session went to the fallback file, but the keyring is read first and still holds a
    // complete pair, so the earlier one is returned.
    auto loaded = load_session(backends, "ulmora");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->refresh_token.view(), "rt-earlier");
    EXPECT_EQ(loaded->nickname, "Earlier");
}

TEST_F(SessionStore, load_from_the_store_returns_the_session_and_removes_the_file) {
    save(backends);
    // The file is written after the save, because a successful keyring save would have removed it.
    spit(session_file(), kSavedFile);
    // Drops the lines of the preparing save, so that the comparison at the end sees those of the
    // load alone.
    log.clear();

    auto loaded = load_session(backends, "ulmora");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->refresh_token.view(), "rt-1");
    EXPECT_EQ(loaded->nickname, "Kestrel");
    EXPECT_EQ(loaded->player_id, 42);
    EXPECT_EQ(loaded->saved_at, kNow);
    EXPECT_FALSE(fs::exists(session_file()));
    EXPECT_EQ(lines(), (std::vector<CapturedLine>{{Level::debug, "Session loaded from keyring for player_id=42"},
                                                  {Level::debug, "Fallback session file cleared"}}));
}

// A token without meta does not count as a keyring session, and the gap is passed over without a
// warning. The file is then the one complete copy, so loading from it must not delete it.
TEST_F(SessionStore, token_without_meta_loads_from_the_file_and_leaves_it) {
    // The bytes spell "rt" with two bytes per character, low byte first. They go straight into the
    // store because a normal save would add the meta too.
    store.plant_blob("session:ulmora:refresh_token", {'r', 0, 't', 0});
    // The file may also be a JSON array in field order: token, player id, nickname, saved_at.
    // Negative numbers are accepted in both number fields.
    spit(session_file(), R"(["rt-file",-7,"Wren",-5])");

    auto loaded = load_session(backends, "ulmora");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->refresh_token.view(), "rt-file");
    EXPECT_EQ(loaded->player_id, -7);
    EXPECT_EQ(loaded->saved_at, -5);
    EXPECT_TRUE(fs::exists(session_file()));
    EXPECT_EQ(lines(),
              (std::vector<CapturedLine>{{Level::debug, "Session loaded from fallback file for player_id=-7"}}));
}

// A token and meta pair that is present in the keyring but cannot be used, with the start of the
// warning it must cause.
struct KeyringContent {
    const char* name;
    std::string token;
    std::string meta;
    std::string warning_prefix;
};
// Cases show by their name in test listings.
void PrintTo(const KeyringContent& c, std::ostream* os) { *os << c.name; }

class UnusableKeyringSession : public SessionFixture, public ::testing::WithParamInterface<KeyringContent> {};

// An unusable keyring pair must not end the load: it is reported once, and the valid file still
// gives the session.
TEST_P(UnusableKeyringSession, is_ignored_with_its_warning_and_the_file_is_tried) {
    const auto& c = GetParam();
    {
        // The entries are opened directly, since save_session writes complete meta JSON and could
        // not produce broken text such as "player 1".
        auto token = platform::CredentialEntry::open(store, "session:ulmora:refresh_token");
        auto meta = platform::CredentialEntry::open(store, "session:ulmora:meta");
        ASSERT_TRUE(token && meta);
        ASSERT_TRUE(token.value().set_text(c.token));
        ASSERT_TRUE(meta.value().set_text(c.meta));
    }
    spit(session_file(), kSavedFile);

    auto loaded = load_session(backends, "ulmora");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->refresh_token.view(), "rt-1");
    // Two lines exactly: the keyring warning and the load from the file. The size is asserted
    // first because both lines are read by index below.
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[0].level, Level::warning);
    EXPECT_EQ(lines()[0].text.rfind(c.warning_prefix, 0), 0u) << lines()[0].text;
    EXPECT_EQ(lines()[1], (CapturedLine{Level::debug, "Session loaded from fallback file for player_id=42"}));
}

// Empty fields and unparsable meta lead to different warnings. Matching is by prefix, so the
// parser's own detail after "Failed to parse keyring session meta: " is left open for text that is
// not JSON, while the missing field must be named.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableKeyringSession,
    ::testing::Values(KeyringContent{"empty_nickname", "rt-k", R"({"player_id":1,"nickname":"","saved_at":0})",
                                     "Keyring session has empty required fields, ignoring"},
                      KeyringContent{"empty_token", "", R"({"player_id":1,"nickname":"N","saved_at":0})",
                                     "Keyring session has empty required fields, ignoring"},
                      KeyringContent{"meta_not_json", "rt-k", "player 1", "Failed to parse keyring session meta: "},
                      KeyringContent{
                          "meta_without_saved_at", "rt-k", R"({"player_id":1,"nickname":"N"})",
                          "Failed to parse keyring session meta: missing field `saved_at` of struct SessionMeta"}),
    [](const auto& info) { return std::string(info.param.name); });

// Raw file bytes and the log lines they must cause. Levels are compared exactly and texts as
// prefixes; an empty list means that nothing may be logged.
struct FileContent {
    const char* name;
    std::string bytes;
    std::vector<CapturedLine> expected;
};
// Cases show by their name in test listings.
void PrintTo(const FileContent& c, std::ostream* os) { *os << c.name; }

class UnusableFallbackFile : public SessionFixture, public ::testing::WithParamInterface<FileContent> {};

// The keyring is empty here, so the load depends on the file alone and must return no session.
TEST_P(UnusableFallbackFile, gives_no_session) {
    spit(session_file(), GetParam().bytes);
    EXPECT_FALSE(load_session(backends, "ulmora").has_value());
    auto got = lines();
    const auto& want = GetParam().expected;
    // A difference in size has to stop the test, or the loop could read past the end of got.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].level, want[i].level);
        EXPECT_EQ(got[i].text.rfind(want[i].text, 0), 0u) << got[i].text;
    }
}

// The byte FF cannot occur in UTF-8, and such a file is ignored without a log line. Text that is
// valid UTF-8 but not JSON, or that has an empty token or nickname, gives one warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableFallbackFile,
    ::testing::Values(FileContent{"not_utf8_silently", "{\"refresh_token\":\"\xFF\"}", {}},
                      FileContent{"not_json", "garbage", {{Level::warning, "Failed to parse fallback session file: "}}},
                      FileContent{"empty_nickname",
                                  R"({"refresh_token":"rt","player_id":1,"nickname":"","saved_at":0})",
                                  {{Level::warning, "Fallback session file has empty required fields, ignoring"}}},
                      FileContent{"empty_token",
                                  R"({"refresh_token":"","player_id":1,"nickname":"N","saved_at":0})",
                                  {{Level::warning, "Fallback session file has empty required fields, ignoring"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The link's target holds a perfectly valid session, so a load that followed the link would
// succeed. A save must replace the link itself and leave the target's bytes alone.
TEST_F(SessionStore, planted_link_in_place_of_the_session_file_is_not_followed) {
    const fs::path victim = root / "elsewhere.json";
    spit(victim, kSavedFile);
    fs::create_directories(session_file().parent_path());
    fs::create_symlink(victim, session_file());

    EXPECT_FALSE(load_session(backends, "ulmora").has_value());

    // With keyring writes failing, the save has to take the file path, which is the one that meets
    // the link.
    store.fail(CredentialOp::write, CredentialErrorKind::no_storage_access);
    save(backends, "rt-new", 5, "New");
    EXPECT_FALSE(fs::is_symlink(session_file()));
    EXPECT_EQ(slurp(victim), kSavedFile);
}

// Credentials and a file that do not exist are no error, and no line claims that a file was
// cleared.
TEST_F(SessionStore, clear_with_nothing_stored_logs_only_that_it_cleared) {
    clear_session(backends, "ulmora");
    EXPECT_EQ(lines(), (std::vector<CapturedLine>{{Level::debug, "Session cleared from all backends"}}));
}

TEST_F(SessionStore, clear_removes_both_credentials_and_the_file) {
    save(backends);
    spit(session_file(), kSavedFile);
    log.clear();

    clear_session(backends, "ulmora");
    EXPECT_TRUE(store.credentials.empty());
    EXPECT_FALSE(fs::exists(session_file()));
    EXPECT_EQ(lines(), (std::vector<CapturedLine>{{Level::debug, "Fallback session file cleared"},
                                                  {Level::debug, "Session cleared from all backends"}}));
}

// One failed delete must not stop the others: the token stays, but the meta is still removed and
// the file still tried. The failed credential delete adds no log line, so two lines remain: the
// file warning and the closing one.
TEST_F(SessionStore, clear_goes_on_past_failed_deletes_and_logs_a_file_that_stays) {
    save(backends);
    store.fail(CredentialOp::remove, CredentialErrorKind::platform_failure, "session:ulmora:refresh_token");
    fs::create_directories(session_file());  // cannot be unlinked
    log.clear();

    clear_session(backends, "ulmora");
    EXPECT_TRUE(store.has("session:ulmora:refresh_token"));
    EXPECT_FALSE(store.has("session:ulmora:meta"));
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[0].level, Level::warning);
    EXPECT_EQ(lines()[0].text.rfind("Failed to remove fallback session file: ", 0), 0u);
    EXPECT_EQ(lines()[1], (CapturedLine{Level::debug, "Session cleared from all backends"}));
}

// A hash in the key becomes a dash in the file name, at each place and not just the first: "a#b#c"
// gives "session-a-b-c.json". Without a config folder there is no path at all.
TEST_F(SessionStore, session_file_names_replace_every_hash_of_the_game_key) {
    EXPECT_EQ(fallback_session_path(backends.dirs, "ulmora"),
              root / "config" / "tovik-launcher" / "session-ulmora.json");
    EXPECT_EQ(fallback_session_path(backends.dirs, "a#b#c"), root / "config" / "tovik-launcher" / "session-a-b-c.json");
    EXPECT_FALSE(fallback_session_path({}, "ulmora").has_value());
}

// A clock 100 seconds before 1970 would give -100; the save stores 0 instead. Reading is more
// lenient and accepts a negative saved_at.
TEST_F(SessionStore, clock_before_1970_saves_time_zero) {
    backends.clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(-100)); };
    save(backends);
    EXPECT_EQ(store.text_of("session:ulmora:meta"), R"({"player_id":42,"nickname":"Kestrel","saved_at":0})");
}

// Migration from the legacy key.

TEST_F(SessionStore, legacy_session_is_moved_to_the_current_key_once) {
    // Stored through the normal save under the legacy key, so both legacy credentials exist before
    // the migration looks for them.
    save_session(backends, "ul-mora", base::SecretString("rt-old"), 3, "Old");
    log.clear();

    auto loaded = load_session_with_migration(backends);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->refresh_token.view(), "rt-old");
    EXPECT_EQ(store.text_of("session:ulmora:refresh_token"), "rt-old");
    EXPECT_FALSE(store.has("session:ul-mora:refresh_token"));
    EXPECT_FALSE(store.has("session:ul-mora:meta"));
    // Counts the matching lines, as each comparison adds 0 or 1, because a plain contains check
    // would not notice a migration logged twice.
    int migrated = 0;
    for (const auto& l : lines()) migrated += l == CapturedLine{Level::info, "Session migrated from ul-mora to ulmora"};
    EXPECT_EQ(migrated, 1);

    // On the second load the session is found under the current key, so there is nothing left to
    // move.
    log.clear();
    ASSERT_TRUE(load_session_with_migration(backends).has_value());
    EXPECT_FALSE(log.contains(Level::info, "Session migrated from ul-mora to ulmora"));
}

// The legacy key is consulted only when the current key has no session. Otherwise its credentials
// are neither used nor deleted.
TEST_F(SessionStore, current_session_wins_and_the_legacy_one_stays_untouched) {
    save_session(backends, "ul-mora", base::SecretString("rt-old"), 3, "Old");
    save(backends);

    auto loaded = load_session_with_migration(backends);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->refresh_token.view(), "rt-1");
    EXPECT_EQ(store.text_of("session:ul-mora:refresh_token"), "rt-old");
}

// The legacy credentials may be deleted only once the session is stored under the current key.
// Here neither place accepts it, so the caller still gets the session, the old copy stays, and no
// migration is logged.
TEST_F(SessionStore, legacy_session_stays_when_its_migration_reached_no_storage) {
    save_session(backends, "ul-mora", base::SecretString("rt-old"), 3, "Old");
    // Both failures are set up after the legacy save, which needs a working keyring itself.
    store.fail(CredentialOp::write, CredentialErrorKind::no_storage_access);
    backends.dirs.roaming.reset();
    log.clear();

    auto loaded = load_session_with_migration(backends);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->refresh_token.view(), "rt-old");
    EXPECT_TRUE(store.has("session:ul-mora:refresh_token"));
    EXPECT_FALSE(log.contains(Level::info, "Session migrated from ul-mora to ulmora"));
}

// The meta record's JSON forms.

struct MetaCase {
    const char* name;
    std::string text;
    bool accepted;
};
// Cases show by their name in test listings.
void PrintTo(const MetaCase& c, std::ostream* os) { *os << c.name; }

class SessionMetaForms : public ::testing::TestWithParam<MetaCase> {};

// The reader returns either a record or an error. The accepted cases share the nickname "N", so
// one check shows that a value reached its field whatever the order or form.
TEST_P(SessionMetaForms, are_read_strictly) {
    const auto& c = GetParam();
    auto meta = read_session_meta(c.text);
    EXPECT_EQ(meta.has_value(), c.accepted) << (!meta ? meta.error().message : "accepted");
    if (c.accepted) {
        EXPECT_EQ(meta.value().nickname, "N");
    }
}

// Unknown keys, key order and surrounding white space are tolerated, but duplicates, missing
// fields and text after the value are not. Numbers must be written as integers, so 1.0 is refused
// although its value is whole. The player id must fit 32 signed bits: 2147483647 passes and
// 2147483648 fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionMetaForms,
    ::testing::Values(
        MetaCase{"object", R"({"player_id":1,"nickname":"N","saved_at":2})", true},
        MetaCase{"keys_in_any_order", R"({"saved_at":2,"nickname":"N","player_id":1})", true},
        MetaCase{"array_in_field_order", R"([1,"N",2])", true},
        MetaCase{"other_key_skipped", R"({"player_id":1,"x":{"y":[1,2.5e3,null]},"nickname":"N","saved_at":2})", true},
        MetaCase{"white_space_around", " \t\r\n{\"player_id\":1,\"nickname\":\"N\",\"saved_at\":2}\n ", true},
        MetaCase{"negative_saved_at", R"({"player_id":1,"nickname":"N","saved_at":-2})", true},
        MetaCase{"player_id_at_i32_max", R"({"player_id":2147483647,"nickname":"N","saved_at":2})", true},
        MetaCase{"missing_saved_at", R"({"player_id":1,"nickname":"N"})", false},
        MetaCase{"duplicate_key", R"({"player_id":1,"nickname":"N","nickname":"M","saved_at":2})", false},
        MetaCase{"trailing_text", R"({"player_id":1,"nickname":"N","saved_at":2} x)", false},
        MetaCase{"second_value", R"({"player_id":1,"nickname":"N","saved_at":2}{})", false},
        MetaCase{"player_id_beyond_i32", R"({"player_id":2147483648,"nickname":"N","saved_at":2})", false},
        MetaCase{"fraction", R"({"player_id":1.0,"nickname":"N","saved_at":2})", false},
        MetaCase{"exponent", R"({"player_id":1e2,"nickname":"N","saved_at":2})", false},
        MetaCase{"null_nickname", R"({"player_id":1,"nickname":null,"saved_at":2})", false},
        MetaCase{"array_too_short", R"([1,"N"])", false}, MetaCase{"array_too_long", R"([1,"N",2,3])", false},
        MetaCase{"string_where_a_number_goes", R"({"player_id":"1","nickname":"N","saved_at":2})", false},
        MetaCase{"empty_text", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Load warnings carry the reader's message into the log, so it may name the record and the field
// but must not repeat a value from the stored text.
TEST(SessionMetaErrors, name_the_record_and_never_quote_the_text) {
    auto meta = read_session_meta(R"({"player_id":"secret-value","nickname":"N","saved_at":2})");
    ASSERT_FALSE(meta.has_value());
    const auto& message = meta.error().message;
    EXPECT_NE(message.find("SessionMeta"), std::string::npos) << message;
    EXPECT_EQ(message.find("secret-value"), std::string::npos) << message;
}

}  // namespace
}  // namespace tovik::testing
