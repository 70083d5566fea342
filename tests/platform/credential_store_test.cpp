/*
 * Checks how text passes through a CredentialEntry into a store, using an in-memory store whose
 * records and write count can be inspected. Each test opens an entry for a key on a fresh store
 * and then writes, reads or deletes through that entry. Text goes in as UTF-8, is kept as UTF-16
 * little-endian bytes under the key plus a fixed suffix, and is turned back on reading. Refused
 * text must fail before the store is called, which a write count of zero proves. Damaged records
 * are planted directly, since set_text would not produce them.
 */
#include "platform/credential_store.hpp"
#include "platform/fake/memory_credential_store.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::CredentialEntry;
using platform::CredentialErrorKind;
using platform::fake::MemoryCredentialStore;

// Four bytes in UTF-8, one character, two code units: a limit counted in the wrong unit gives a
// different result with it.
const std::string kSmiley = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 code units

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

struct LimitCase {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::string text;
    bool stored;
    // Bytes expected in the store, two per code unit. Read only when `stored` is true; refused
    // cases leave it at 0.
    std::size_t blob_size;
};
// Cases show by their name in test listings.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class TextLimits : public ::testing::TestWithParam<LimitCase> {};

// Accepted text must come back unchanged. Refused text must give an error that names the field and
// the limit in bytes, 1280 units of 2 bytes being 2560.
TEST_P(TextLimits, text_is_stored_up_to_1280_code_units_and_refused_beyond_without_calling_the_store) {
    const auto& c = GetParam();
    MemoryCredentialStore store;
    auto entry = CredentialEntry::open(store, "session:ulmora:refresh_token");
    ASSERT_TRUE(entry);

    auto set = entry.value().set_text(c.text);
    if (c.stored) {
        ASSERT_TRUE(set) << set.error().text();
        // The record is filed under the key with the suffix, not under the bare key.
        const auto& stored = store.credentials.at("session:ulmora:refresh_token.tovik-launcher");
        EXPECT_EQ(stored.blob.size(), c.blob_size);
        auto back = entry.value().get_text();
        ASSERT_TRUE(back);
        EXPECT_EQ(back.value().view(), c.text);
    } else {
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error().kind, CredentialErrorKind::too_long);
        EXPECT_NE(set.error().text().find("encoded text"), std::string::npos) << set.error().text();
        EXPECT_NE(set.error().text().find("2560"), std::string::npos) << set.error().text();
        EXPECT_EQ(store.write_calls, 0);
    }
}

// The limit counts code units, not bytes or characters: 640 smileys are 640 x 2 = 1280 units and
// fit, 1279 letters plus one smiley are 1281 and do not. The three-byte character takes one unit,
// so 3840 bytes of UTF-8 still fit. Empty text is stored as a record of no bytes, not as a missing
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLimits,
    ::testing::Values(LimitCase{"units_1280", std::string(1280, 'a'), true, 2560},
                      LimitCase{"units_1281", std::string(1281, 'a'), false, 0},
                      LimitCase{"astral_640_is_1280_units", repeat(kSmiley, 640), true, 2560},
                      LimitCase{"astral_641_is_1282_units", repeat(kSmiley, 641), false, 0},
                      LimitCase{"one_astral_after_1279_units", std::string(1279, 'a') + kSmiley, false, 0},
                      LimitCase{"three_byte_characters_count_one", repeat("\xE2\x82\xAC", 1280), true, 2560},
                      LimitCase{"empty_text", "", true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CredentialEntry, text_is_kept_as_utf16_little_endian_code_units_without_terminator) {
    MemoryCredentialStore store;
    auto entry = CredentialEntry::open(store, "handoff:ulmora");
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry.value().set_text("A\xC3\xA9" + kSmiley));

    const auto& stored = store.credentials.at("handoff:ulmora.tovik-launcher");
    // The user name stays the bare key; only the target name carries the suffix.
    EXPECT_EQ(stored.user_name, "handoff:ulmora");
    const std::vector<std::uint8_t> blob(stored.blob.data(), stored.blob.data() + stored.blob.size());
    // Low byte first: A is 41 00, the accented e (U+00E9) is E9 00, and the smiley's pair D83D
    // DE00 becomes 3D D8 00 DE. Nothing follows, so the size alone marks the end.
    EXPECT_EQ(blob, (std::vector<std::uint8_t>{0x41, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
}

struct BlobCase {
    const char* name;
    std::vector<std::uint8_t> blob;
};
// Cases show by their name in test listings.
void PrintTo(const BlobCase& c, std::ostream* os) { *os << c.name; }

class BadBlobs : public ::testing::TestWithParam<BlobCase> {};

TEST_P(BadBlobs, blob_left_by_another_program_reads_as_bad_encoding) {
    MemoryCredentialStore store;
    // Puts the bytes in place without the checks of set_text.
    store.plant_blob("return:ulmora", GetParam().blob);
    auto entry = CredentialEntry::open(store, "return:ulmora");
    // Opening succeeds, so the bad content comes to light only when the text is read.
    ASSERT_TRUE(entry);
    auto text = entry.value().get_text();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, CredentialErrorKind::bad_encoding);
}

// Three bytes leave half a code unit. In the other cases D83D has nothing after it, D83D is
// followed by a letter, or DE00 comes with no leading half before it.
INSTANTIATE_TEST_SUITE_P(Cases, BadBlobs,
                         ::testing::Values(BlobCase{"odd_length", {0x41, 0x00, 0x42}},
                                           BlobCase{"lone_leading_surrogate_at_end", {0x41, 0x00, 0x3D, 0xD8}},
                                           BlobCase{"leading_surrogate_before_a_letter", {0x3D, 0xD8, 0x41, 0x00}},
                                           BlobCase{"lone_trailing_surrogate", {0x00, 0xDE, 0x41, 0x00}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Opening an entry does not need a stored credential. Deleting a missing one is reported as an
// error, so a caller that does not mind has to accept no_entry itself.
TEST(CredentialEntry, missing_credential_is_no_entry_for_get_and_delete) {
    MemoryCredentialStore store;
    auto entry = CredentialEntry::open(store, "logout:ulmora");
    ASSERT_TRUE(entry);
    auto text = entry.value().get_text();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, CredentialErrorKind::no_entry);
    auto removed = entry.value().delete_credential();
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, CredentialErrorKind::no_entry);
}

TEST(CredentialEntry, set_text_replaces_the_slot_under_the_same_target_name) {
    MemoryCredentialStore store;
    auto entry = CredentialEntry::open(store, "session:ulmora:meta");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry.value().slot().target_name, "session:ulmora:meta.tovik-launcher");
    ASSERT_TRUE(entry.value().set_text("first"));
    ASSERT_TRUE(entry.value().set_text("second"));
    // Both writes went to one record; the second did not add another beside it.
    EXPECT_EQ(store.credentials.size(), 1u);
    EXPECT_EQ(store.text_of("session:ulmora:meta"), "second");
}

// The length is checked on opening, so a key of 514 bytes never yields an entry to write through.
TEST(CredentialEntry, key_longer_than_513_bytes_cannot_be_opened) {
    MemoryCredentialStore store;
    EXPECT_TRUE(CredentialEntry::open(store, std::string(513, 'k')));
    auto entry = CredentialEntry::open(store, std::string(514, 'k'));
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error().kind, CredentialErrorKind::too_long);
    EXPECT_NE(entry.error().text().find("user name"), std::string::npos);
    EXPECT_NE(entry.error().text().find("513"), std::string::npos);
}

TEST(CredentialEntry, text_that_is_not_utf8_is_refused_before_the_store) {
    MemoryCredentialStore store;
    auto entry = CredentialEntry::open(store, "handoff:ulmora");
    ASSERT_TRUE(entry);
    // C3 opens a two-byte sequence, but "(" is not a continuation byte.
    auto set = entry.value().set_text("\xC3(");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().kind, CredentialErrorKind::bad_encoding);
    EXPECT_EQ(store.write_calls, 0);
}

}  // namespace
