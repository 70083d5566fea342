/*
 * Exercises records passed through named slots such as handoff:ulmora, which live in the
 * credential store or, when that refuses them, in a JSON file. Taking a slot prefers the
 * credential and empties both places, except for content that cannot be decoded as text. The tests
 * plant credentials or files through the fixture, make one or two calls, and then compare the
 * result, what is left in each place and the log lines. The last part feeds JSON text straight to
 * the reader of ban notices, with no slot involved.
 */
#include "core/session/handoff.hpp"

#include "session_fixture.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tovik::testing {
namespace {

using platform::CredentialErrorKind;
using platform::fake::CredentialOp;

// Compared character by character, so the order of the fields and the absence of spaces are part
// of what is checked. The created_at value is the fixture's fixed clock, kNow.
const std::string kHandoffJson =
    R"({"refresh_token":"rt-1","player_id":42,"nickname":"Kestrel","persistent":true,"created_at":1700000000})";
// U+2014 spelled out as its UTF-8 bytes, so the expected log text does not depend on the encoding
// of the source.
const std::string kEmDash = "\xE2\x80\x94";

using Handoff = SessionFixture;

// Writes the record whose JSON is kHandoffJson, unless another token is given. The result is true
// when either the store or the file took it.
bool write(const SessionBackends& b, std::string token = "rt-1") {
    return write_handoff(b, "ulmora", base::SecretString(token), 42, "Kestrel", true);
}

// Encodes text the way the store keeps it, low byte first: "{}" becomes 7B 00 7D 00. This holds
// for ASCII alone, where the high byte of each unit is zero.
std::vector<std::uint8_t> utf16le(const std::string& ascii) {
    std::vector<std::uint8_t> out;
    for (char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

TEST_F(Handoff, write_with_a_working_store_leaves_one_credential_and_no_file) {
    // A file from an earlier fallback. A successful store write has to remove it, or two different
    // records would remain for the same slot.
    spit(handoff_dir() / "handoff_ulmora.json", "older");
    ASSERT_TRUE(write(backends));

    // The credentials map is keyed by the full target name, the slot key followed by
    // ".tovik-launcher", while text_of takes the slot key alone.
    ASSERT_EQ(store.credentials.count("handoff:ulmora.tovik-launcher"), 1u);
    EXPECT_EQ(store.text_of("handoff:ulmora"), kHandoffJson);
    EXPECT_FALSE(fs::exists(handoff_dir() / "handoff_ulmora.json"));
    EXPECT_TRUE(lines().empty());
}

TEST_F(Handoff, refused_store_write_warns_with_an_em_dash_and_writes_the_owner_only_file) {
    store.fail(CredentialOp::write, CredentialErrorKind::no_storage_access);
    ASSERT_TRUE(write(backends));

    EXPECT_EQ(lines(),
              (std::vector<CapturedLine>{{Level::warning, "Keyring unavailable for handoff:ulmora: " +
                                                              injected(CredentialErrorKind::no_storage_access) + " " +
                                                              kEmDash + " using file fallback"}}));
    const auto file = handoff_dir() / "handoff_ulmora.json";
    EXPECT_EQ(slurp(file), kHandoffJson);
    // The file holds the token as plain JSON, so group and others get no access to it. Both folder
    // levels, Tovik and handoff, are expected to be owner-only too.
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(handoff_dir()), 0700u);
    EXPECT_EQ(mode_of(root / "share" / "Tovik"), 0700u);
}

TEST_F(Handoff, entry_that_cannot_be_opened_warns_and_writes_the_file) {
    // Only this key fails, and at the admit step instead of the write. The warning therefore
    // speaks of an entry error, but the fallback is the same.
    store.fail(CredentialOp::admit, CredentialErrorKind::invalid, "handoff:ulmora");
    ASSERT_TRUE(write(backends));
    EXPECT_EQ(lines(), (std::vector<CapturedLine>{{Level::warning, "Keyring entry error for handoff:ulmora: " +
                                                                       injected(CredentialErrorKind::invalid) + " " +
                                                                       kEmDash + " using file fallback"}}));
    EXPECT_EQ(slurp(handoff_dir() / "handoff_ulmora.json"), kHandoffJson);
}

TEST_F(Handoff, record_beyond_the_store_limit_goes_to_the_file) {
    // In the store's UTF-16 form the token alone takes 2600 bytes, more than a credential may
    // hold. The refusal comes from the size and needs no injected error.
    ASSERT_TRUE(write(backends, std::string(1300, 't')));
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].text.rfind("Keyring unavailable for handoff:ulmora: ", 0), 0u);
    EXPECT_NE(lines()[0].text.find("encoded text"), std::string::npos);
    EXPECT_TRUE(fs::exists(handoff_dir() / "handoff_ulmora.json"));
    EXPECT_FALSE(store.has("handoff:ulmora"));
}

TEST_F(Handoff, write_fails_when_the_fallback_folder_is_missing_or_cannot_be_made) {
    store.fail(CredentialOp::write, CredentialErrorKind::no_storage_access);
    // With the store refusing and no local folder known, there is nowhere left to write, so the
    // call reports failure.
    backends.dirs.local.reset();
    EXPECT_FALSE(write(backends));

    backends.dirs.local = root / "share";
    // A regular file takes the name of the folder, so the path down to handoff cannot be created.
    spit(root / "share" / "Tovik", "a file where the folder goes");
    EXPECT_FALSE(write(backends));
}

TEST_F(Handoff, clock_before_1970_writes_created_at_zero) {
    // One second before the epoch would be -1; the record gets 0 instead of a negative time.
    backends.clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(-1)); };
    ASSERT_TRUE(write(backends));
    EXPECT_EQ(store.text_of("handoff:ulmora"),
              R"({"refresh_token":"rt-1","player_id":42,"nickname":"Kestrel","persistent":true,"created_at":0})");
}

TEST_F(Handoff, slot_files_replace_every_colon_of_the_key) {
    EXPECT_EQ(handoff_file_path(backends.dirs, "handoff:ulmora"), handoff_dir() / "handoff_ulmora.json");
    EXPECT_EQ(handoff_file_path(backends.dirs, "return:ulmora"), handoff_dir() / "return_ulmora.json");
    EXPECT_EQ(handoff_file_path(backends.dirs, "logout:ulmora"), handoff_dir() / "logout_ulmora.json");
    // Without a local folder there is no path at all, as opposed to a relative one.
    EXPECT_FALSE(handoff_file_path({}, "handoff:ulmora").has_value());
}

TEST_F(Handoff, returned_session_in_array_form_is_taken_from_both_places) {
    // The array form carries the fields by position: refresh_token, player_id, nickname,
    // persistent, created_at.
    store.plant_blob("return:ulmora", utf16le(R"(["rt-back",7,"Wren",false,1700000001])"));
    // Not valid JSON, yet no warning is expected: once the credential has been read, the file is
    // deleted without being parsed.
    spit(handoff_dir() / "return_ulmora.json", "stale");

    auto returned = take_returned_session(backends, "ulmora");
    ASSERT_TRUE(returned.has_value());
    EXPECT_EQ(returned->refresh_token.view(), "rt-back");
    EXPECT_EQ(returned->player_id, 7);
    EXPECT_EQ(returned->nickname, "Wren");
    EXPECT_FALSE(returned->persistent);
    EXPECT_EQ(returned->created_at, 1700000001);
    EXPECT_FALSE(store.has("return:ulmora"));
    EXPECT_FALSE(fs::exists(handoff_dir() / "return_ulmora.json"));
    EXPECT_TRUE(lines().empty());
}

TEST_F(Handoff, unreadable_returned_session_is_logged_and_the_slot_emptied) {
    store.plant_blob("return:ulmora", utf16le("not json"));
    EXPECT_FALSE(take_returned_session(backends, "ulmora").has_value());
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].level, Level::warning);
    EXPECT_EQ(lines()[0].text.rfind("Invalid session slot return:ulmora: ", 0), 0u) << lines()[0].text;
    // A slot can hold a refresh token, so the warning names the slot but must not quote its
    // content.
    EXPECT_EQ(lines()[0].text.find("not json"), std::string::npos);
    EXPECT_FALSE(store.has("return:ulmora"));
}

TEST_F(Handoff, returned_session_with_an_empty_token_is_none_without_a_line) {
    store.plant_blob("return:ulmora",
                     utf16le(R"({"refresh_token":"","player_id":1,"nickname":"N","persistent":true,"created_at":0})"));
    EXPECT_FALSE(take_returned_session(backends, "ulmora").has_value());
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(store.has("return:ulmora"));
}

TEST_F(Handoff, take_prefers_the_credential_and_removes_both) {
    // Neither text is JSON, because take_handoff_entry hands back the raw text and leaves the
    // parsing to its callers.
    store.plant_blob("logout:ulmora", utf16le("from-store"));
    spit(handoff_dir() / "logout_ulmora.json", "from-file");

    auto text = take_handoff_entry(backends, "logout:ulmora");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->view(), "from-store");
    EXPECT_FALSE(store.has("logout:ulmora"));
    EXPECT_FALSE(fs::exists(handoff_dir() / "logout_ulmora.json"));
}

TEST_F(Handoff, odd_blob_stays_in_the_store_the_file_is_taken_and_delete_removes_the_rest) {
    // Three bytes cannot be UTF-16, which needs an even count. The credential is passed over and
    // left in place, and the file is used instead. delete_handoff below removes the blob all the
    // same, as it has no need to decode it.
    store.plant_blob("return:ulmora", {0x41, 0x00, 0x42});
    spit(handoff_dir() / "return_ulmora.json", R"(["rt-file",9,"Fen",true,5])");

    auto returned = take_returned_session(backends, "ulmora");
    ASSERT_TRUE(returned.has_value());
    EXPECT_EQ(returned->refresh_token.view(), "rt-file");
    EXPECT_TRUE(store.has("return:ulmora"));
    EXPECT_FALSE(fs::exists(handoff_dir() / "return_ulmora.json"));

    delete_handoff(backends, "return:ulmora");
    EXPECT_FALSE(store.has("return:ulmora"));
}

TEST_F(Handoff, logout_file_that_is_not_utf8_is_not_taken_and_stays) {
    // These bytes occur nowhere in valid UTF-8. The outcome is the same as for an empty slot, not
    // UnreadableLogoutMark, which is for text that was decoded but is no notice.
    spit(handoff_dir() / "logout_ulmora.json", "\xFF\xFE");
    EXPECT_TRUE(std::holds_alternative<NoLogoutMark>(take_ban_notice(backends, "ulmora")));
    EXPECT_TRUE(fs::exists(handoff_dir() / "logout_ulmora.json"));
}

TEST_F(Handoff, planted_link_in_place_of_a_slot_file_is_neither_read_nor_followed) {
    const fs::path victim = root / "victim.json";
    spit(victim, R"(["rt-victim",1,"V",true,0])");
    fs::create_directories(handoff_dir());
    // The link points to a record that would parse, so a session coming back would prove that the
    // link had been followed.
    fs::create_symlink(victim, handoff_dir() / "return_ulmora.json");

    EXPECT_FALSE(take_returned_session(backends, "ulmora").has_value());
    delete_handoff(backends, "return:ulmora");
    // symlink_status looks at the link itself. A plain exists would follow it and answer for the
    // target, which has to outlive the delete.
    EXPECT_FALSE(fs::exists(fs::symlink_status(handoff_dir() / "return_ulmora.json")));
    EXPECT_EQ(slurp(victim), R"(["rt-victim",1,"V",true,0])");
}

TEST_F(Handoff, delete_ignores_store_errors_and_still_removes_the_file) {
    store.plant_blob("handoff:ulmora", utf16le("x"));
    // A failed removal from the store must neither stop the file from being deleted nor leave a
    // log line.
    store.fail(CredentialOp::remove, CredentialErrorKind::platform_failure);
    spit(handoff_dir() / "handoff_ulmora.json", "record");

    delete_handoff(backends, "handoff:ulmora");
    EXPECT_FALSE(fs::exists(handoff_dir() / "handoff_ulmora.json"));
    delete_handoff(backends, "handoff:ulmora");  // nothing left: still quiet
    EXPECT_TRUE(lines().empty());
}

TEST_F(Handoff, ban_notice_outcomes) {
    EXPECT_TRUE(std::holds_alternative<NoLogoutMark>(take_ban_notice(backends, "ulmora")));

    // An object without status and penalties is text but no notice. The slot is emptied even so,
    // and the same mark is not met again on the next call.
    store.plant_blob("logout:ulmora", utf16le("{}"));
    EXPECT_TRUE(std::holds_alternative<UnreadableLogoutMark>(take_ban_notice(backends, "ulmora")));
    EXPECT_FALSE(store.has("logout:ulmora"));

    spit(
        handoff_dir() / "logout_ulmora.json",
        R"({"status":"Bp","penalties":[{"category":"cheating","reason":null,"created_at_unix_s":100,"ban_until_unix_s":200},)"
        R"(["chat","spam","log",0,null]],"extra":1})");
    auto taken = take_ban_notice(backends, "ulmora");
    ASSERT_TRUE(std::holds_alternative<BanNotice>(taken));
    // In the first penalty the reason is null and the evidence is left out, and both read as
    // nullopt. The second uses the array form, whose order is category, reason, evidence, start
    // and end. The unknown key "extra" is skipped.
    const BanNotice expected{
        "Bp", {{"cheating", std::nullopt, std::nullopt, 100, 200}, {"chat", "spam", "log", 0, std::nullopt}}};
    EXPECT_EQ(std::get<BanNotice>(taken), expected);
    EXPECT_FALSE(fs::exists(handoff_dir() / "logout_ulmora.json"));
    EXPECT_TRUE(lines().empty());
}

struct NoticeCase {
    // Ends up in the test name, so it has to be unique within the suite and use only letters,
    // digits and underscores.
    const char* name;
    std::string text;
    bool readable;
};
// Cases show by their name in test listings.
void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class BanNoticeForms : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(BanNoticeForms, are_read_strictly) {
    const auto& c = GetParam();
    auto notice = read_ban_notice(c.text);
    EXPECT_EQ(notice.has_value(), c.readable) << (!notice ? notice.error().message : "readable");
}

// Times must be plain unsigned 64-bit integers: 9223372036854775808 (2^63) is read, while
// 18446744073709551616 (2^64), -1, 1.5 and even the whole values 1e3 and 2.0 are refused. An
// object may leave out its optional keys, but a penalty array needs exactly five elements, with
// null for an absent one. A repeated key is an error at both levels.
INSTANTIATE_TEST_SUITE_P(
    Cases, BanNoticeForms,
    ::testing::Values(
        NoticeCase{"two_element_array", R"(["B",[]])", true},
        NoticeCase{"penalty_without_optional_keys",
                   R"({"status":"B","penalties":[{"category":"c","created_at_unix_s":1}]})", true},
        NoticeCase{"missing_penalties", R"({"status":"B"})", false},
        NoticeCase{"missing_status", R"({"penalties":[]})", false},
        NoticeCase{"penalty_without_category", R"({"status":"B","penalties":[{"created_at_unix_s":1}]})", false},
        NoticeCase{"penalty_time_as_text", R"({"status":"B","penalties":[{"category":"c","created_at_unix_s":"1"}]})",
                   false},
        NoticeCase{"penalty_time_beyond_i64",
                   R"({"status":"B","penalties":[{"category":"c","created_at_unix_s":9223372036854775808}]})", true},
        NoticeCase{"penalty_time_beyond_u64",
                   R"({"status":"B","penalties":[{"category":"c","created_at_unix_s":18446744073709551616}]})", false},
        NoticeCase{"negative_penalty_time",
                   R"({"status":"B","penalties":[{"category":"c","created_at_unix_s":-1}]})", false},
        NoticeCase{"negative_end_in_array_form", R"({"status":"B","penalties":[["c",null,null,1,-5]]})", false},
        NoticeCase{"fractional_penalty_time",
                   R"({"status":"B","penalties":[{"category":"c","created_at_unix_s":1.5}]})", false},
        NoticeCase{"penalty_time_with_exponent",
                   R"({"status":"B","penalties":[{"category":"c","created_at_unix_s":1e3}]})", false},
        NoticeCase{"fractional_end", R"({"status":"B","penalties":[["c",null,null,1,2.0]]})", false},
        NoticeCase{"repeated_penalty_key",
                   R"({"status":"B","penalties":[{"category":"c","reason":"a","reason":"b","created_at_unix_s":1}]})",
                   false},
        NoticeCase{"null_category", R"({"status":"B","penalties":[{"category":null,"created_at_unix_s":1}]})", false},
        NoticeCase{"null_penalty_time", R"({"status":"B","penalties":[["c",null,null,null,null]]})", false},
        NoticeCase{"penalty_array_too_long", R"({"status":"B","penalties":[["c",null,null,1,null,0]]})", false},
        NoticeCase{"penalty_neither_object_nor_array", R"({"status":"B","penalties":["c"]})", false},
        NoticeCase{"penalties_not_a_list", R"({"status":"B","penalties":{}})", false},
        NoticeCase{"reason_of_wrong_type",
                   R"({"status":"B","penalties":[{"category":"c","reason":1,"created_at_unix_s":1}]})", false},
        NoticeCase{"repeated_key", R"({"status":"B","status":"C","penalties":[]})", false},
        NoticeCase{"penalty_array_too_short", R"({"status":"B","penalties":[["c",null,null,1]]})", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The two forms of a penalty, nulls and keys the reader does not know all come to the same record.
TEST(BanNoticePenalties, forms_nulls_and_unknown_keys_read_as_the_same_record) {
    // The last field is the end of the ban; it is nullopt both when ban_until_unix_s is null and
    // when it is left out.
    const BanNotice permanent{"B", {{"c", std::nullopt, std::nullopt, 7, std::nullopt}}};
    for (const char* text : {
             R"({"status":"B","penalties":[["c",null,null,7,null]]})",
             R"({"status":"B","penalties":[{"category":"c","created_at_unix_s":7}]})",
             R"({"status":"B","penalties":[{"category":"c","reason":null,"evidence":null,"created_at_unix_s":7,)"
             R"("ban_until_unix_s":null}]})",
             R"({"status":"B","penalties":[{"seen":{"x":[1,2]},"category":"c","created_at_unix_s":7,"note":null}]})",
         }) {
        auto notice = read_ban_notice(text);
        // The streamed message is evaluated only when the assertion fails, so error() is not
        // called on a notice that was read.
        ASSERT_TRUE(notice.has_value()) << text << ": " << notice.error().message;
        EXPECT_EQ(*notice, permanent) << text;
    }
    // 18446744073709551615 is 2^64 - 1, the largest time accepted and one below the value refused
    // in the cases above.
    auto ended = read_ban_notice(R"({"status":"B","penalties":[["c","r","e",7,18446744073709551615]]})");
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, (BanNotice{"B", {{"c", "r", "e", 7, 18446744073709551615ull}}}));
}

}  // namespace
}  // namespace tovik::testing
