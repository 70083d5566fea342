/*
 * Stores, reads, replaces and deletes text in the real Windows Credential Manager through the
 * platform's credential store, and checks the stored form with the system's own calls. Text goes
 * in as UTF-8 and lies in the credential as UTF-16, so limits and encoding errors are counted in
 * UTF-16 units. The tests write to the user's real store, so each credential written has to be
 * deleted again before its test ends.
 */
#include "platform/credential_store.hpp"
#include "windows_test_support.hpp"

#include <wincred.h>

namespace {

using platform::CredentialErrorKind;

// Each test gets a new fixture and with it a new store object, but the credentials behind it are
// shared by the whole user session. Separate key names keep the tests apart.
class CredentialManager : public testing::Test {
protected:
    std::string key(const char* what) {
        // The process id keeps two runs at the same time from using the same credential.
        return std::string("test:") + what + ":" + std::to_string(GetCurrentProcessId());
    }
    platform::CredentialEntry open(const std::string& k) {
        auto entry = platform::CredentialEntry::open(*store, k);
        // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that
        // returns void.
        EXPECT_TRUE(entry.has_value());
        return entry.value();
    }
    std::unique_ptr<platform::CredentialStore> store = platform::make_system_credential_store();
};

TEST_F(CredentialManager, text_round_trips_and_a_second_set_replaces_it) {
    struct Case {
        const char* name;
        std::string text;
    };
    // The limit is 1280 UTF-16 units, or 2560 bytes. In the last case 1278 letters and one
    // character outside the BMP, which takes two units, make exactly 1280, although the UTF-8 text
    // is 1282 bytes long. A limit counted in UTF-8 bytes would refuse it.
    const Case cases[] = {
        {"empty", ""},
        {"ascii", "refresh-token"},
        {"outside-bmp", "\xF0\x9F\x98\x80 Ulmora \xE6\x97\xA5"},
        {"limit", std::string(1280, 'a')},
        {"limit-astral", std::string(1278, 'b') + "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        auto entry = open(key(c.name));
        ASSERT_TRUE(entry.set_text(c.text).has_value()) << c.name << ": " << entry.set_text(c.text).error().text();
        auto got = entry.get_text();
        ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().text();
        EXPECT_EQ(got.value().view(), c.text) << c.name;
        ASSERT_TRUE(entry.set_text("second").has_value());
        EXPECT_EQ(entry.get_text().value().view(), "second");
        EXPECT_TRUE(entry.delete_credential().has_value());
    }
}

TEST_F(CredentialManager, the_credential_has_the_shared_layout) {
    const std::string k = key("layout");
    auto entry = open(k);
    ASSERT_TRUE(entry.set_text("ab").has_value());
    // The target name is the key with this suffix, and the user name is the key alone. Both are
    // ASCII here, so copying byte by byte widens them correctly.
    const std::string target = k + ".tovik-launcher";
    PCREDENTIALW credential = nullptr;
    ASSERT_TRUE(CredReadW(std::wstring(target.begin(), target.end()).c_str(), CRED_TYPE_GENERIC, 0, &credential));
    EXPECT_EQ(credential->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(std::wstring(credential->UserName), std::wstring(k.begin(), k.end()));
    EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    // Two letters of two bytes each, with no terminator stored.
    ASSERT_EQ(credential->CredentialBlobSize, 4u);
    // The length is given because the bytes contain zeros, at which a plain literal would end.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(credential->CredentialBlob), 4), std::string("a\0b\0", 4));
    CredFree(credential);
    EXPECT_TRUE(entry.delete_credential().has_value());
}

TEST_F(CredentialManager, missing_too_long_and_foreign_blobs_fail_with_their_kind) {
    auto entry = open(key("missing"));
    EXPECT_EQ(entry.get_text().error().kind, CredentialErrorKind::no_entry);
    EXPECT_EQ(entry.delete_credential().error().kind, CredentialErrorKind::no_entry);
    // One unit above the limit that the round-trip test accepts.
    auto too_long = entry.set_text(std::string(1281, 'a'));
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().kind, CredentialErrorKind::too_long);
    EXPECT_EQ(entry.get_text().error().kind, CredentialErrorKind::no_entry);  // the store was never called
    // The key is stored as the user name, which Windows limits to 513 characters. At 514 the
    // refusal comes from opening the entry, before there is any text.
    EXPECT_EQ(platform::CredentialEntry::open(*store, std::string(514, 'k')).error().kind,
              CredentialErrorKind::too_long);

    // Blobs another program wrote under the same target name.
    struct Blob {
        const char* name;
        std::string bytes;
    };
    // Three bytes are no whole number of UTF-16 units, and the bytes 00 D8 are the unit 0xD800, a
    // high surrogate without its partner. The explicit lengths keep the zero byte.
    const Blob blobs[] = {{"odd", std::string("abc", 3)}, {"unpaired", std::string("\x00\xD8", 2)}};
    for (const Blob& b : blobs) {
        const std::string k = key(b.name);
        // Kept in a named variable because the credential below holds a pointer into it until
        // CredWriteW returns.
        const std::wstring target = [&] {
            std::string t = k + ".tovik-launcher";
            return std::wstring(t.begin(), t.end());
        }();
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = const_cast<wchar_t*>(target.c_str());
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        credential.CredentialBlobSize = static_cast<DWORD>(b.bytes.size());
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(b.bytes.data()));
        ASSERT_TRUE(CredWriteW(&credential, 0)) << b.name;
        auto foreign = open(k);
        EXPECT_EQ(foreign.get_text().error().kind, CredentialErrorKind::bad_encoding) << b.name;
        // A blob that cannot be decoded must still be deletable, and this also clears it from the
        // user's store.
        EXPECT_TRUE(foreign.delete_credential().has_value());
    }
}

}  // namespace
