/*
 * Checks the settings store against the Windows registry, opened in two ways: at the path of a
 * temporary directory, and as the user's own settings. The fixture's cases write and read through
 * the store alone, covering types, spelling of keys and removal. The last case puts raw registry
 * calls on the other side, to show that other programs and the store read each other's values.
 */
#include "platform/settings_store.hpp"
#include "windows_test_support.hpp"

#include <memory>

namespace {

using platform::SettingsType;
using platform::SettingsValue;

// The value a read found; none for a missing value and for a failed read alike.
std::optional<SettingsValue> value_of(const platform::SettingsResult<SettingsValue>& got) {
    // A successful result holds an optional of its own, which is handed on as it is. Where absence
    // and failure must be told apart, check has_value() on the result instead.
    return got.value_or(std::nullopt);
}

// The stores of these tests live in the real current-user hive, below a key of their own.
class RegistryStore : public testing::Test {
protected:
    void SetUp() override { store = platform::open_settings_at(dir.path); }
    // Declared before store, so it is destroyed after it.
    tovik_test::TempDir dir;
    std::unique_ptr<platform::SettingsStore> store;
};

TEST_F(RegistryStore, values_keep_their_type_and_keys_ignore_case) {
    // Stored as v0 to v7. The qword needs 48 bits, so a cut to 32 would show; the binary value
    // starts with a zero byte, which must not end it; %HOME% must come back unexpanded.
    const std::vector<SettingsValue> values{
        SettingsValue::text("pt-BR"),
        {SettingsType::expand_string, std::string("%HOME%")},
        {SettingsType::multi_string, std::vector<std::string>{"a", "b"}},
        SettingsValue::dword(7),
        SettingsValue::qword(0xffffffffffffull),
        {SettingsType::binary, std::vector<std::uint8_t>{0, 255, 3}},
        SettingsValue::text("日本語"),
        SettingsValue::text(""),
    };
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(store->set("Software\\Tovik", "v" + std::to_string(i), values[i]));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Written as Software\Tovik and v3, read as software/TOVIK and V3: case and the kind of
        // slash must not matter.
        auto got = store->get("software/TOVIK", "V" + std::to_string(i));
        ASSERT_TRUE(got.has_value());
        // The result said the read succeeded; this says a value was found, which keeps the empty
        // text v7 distinct from a missing one.
        ASSERT_TRUE(*got) << i;
        EXPECT_EQ(**got, values[i]) << i;
    }
    EXPECT_FALSE(value_of(store->get("Software\\Tovik", "missing")));
    EXPECT_FALSE(value_of(store->get("Software\\Other", "v0")));
    EXPECT_TRUE(store->remove_key("Software"));
}

TEST_F(RegistryStore, removing_a_key_removes_its_sub_keys_but_not_its_neighbours) {
    ASSERT_TRUE(store->set("Software\\Tovik", "a", SettingsValue::dword(1)));
    ASSERT_TRUE(store->set("Software\\Tovik\\Sub", "b", SettingsValue::dword(2)));
    // Shares its first letters with the removed key but is no sub-key of it, so a removal by plain
    // text prefix would wrongly take it.
    ASSERT_TRUE(store->set("Software\\TovikOther", "c", SettingsValue::dword(3)));
    EXPECT_TRUE(store->remove_key("Software\\Tovik"));
    EXPECT_FALSE(value_of(store->get("Software\\Tovik", "a")));
    EXPECT_FALSE(value_of(store->get("Software\\Tovik\\Sub", "b")));
    EXPECT_TRUE(value_of(store->get("Software\\TovikOther", "c")));
    // Removing what is not there counts as success, for keys here and for values below.
    EXPECT_TRUE(store->remove_key("Software\\Never"));
    EXPECT_TRUE(store->remove_value("Software\\TovikOther", "c"));
    EXPECT_TRUE(store->remove_value("Software\\TovikOther", "c"));
    EXPECT_FALSE(value_of(store->get("Software\\TovikOther", "c")));
    // A lone separator names no key below the store's root, and the removal is refused.
    EXPECT_FALSE(store->remove_key("\\"));
    EXPECT_TRUE(store->remove_key("Software"));
}

TEST(UserSettings, live_in_the_current_user_hive_as_registry_values_of_their_type) {
    auto store = platform::open_user_settings();
    const std::string key = "Software\\TovikTest-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(store->set(key, "Language", SettingsValue::text("ja")));
    ASSERT_TRUE(store->set(key, "Count", SettingsValue::dword(0x01020304)));

    // Widening char by char is right only because the key is plain ASCII.
    const std::wstring wide_key(key.begin(), key.end());
    wchar_t text[16] = {};
    DWORD size = sizeof text;
    DWORD type = 0;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, wide_key.c_str(), L"Language", RRF_RT_ANY, &type, text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::wstring(text), L"ja");
    EXPECT_EQ(size, 6u);  // two units and the terminating NUL
    DWORD number = 0;
    // The call above left 6 in size, the bytes it returned; it must again state the room in the
    // buffer, now 4.
    size = sizeof number;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, wide_key.c_str(), L"Count", RRF_RT_ANY, &type, &number, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(number, 0x01020304u);

    // A value written by another program in the big-endian form still reads as its number; one of
    // a type the store does not know is "not there".
    const DWORD big = 0x01020304;
    // On a little-endian machine the number lies in memory as 04 03 02 01, which read with the
    // high byte first gives 0x04030201.
    RegSetKeyValueW(HKEY_CURRENT_USER, wide_key.c_str(), L"Big", REG_DWORD_BIG_ENDIAN, &big, 4);
    RegSetKeyValueW(HKEY_CURRENT_USER, wide_key.c_str(), L"Odd", REG_RESOURCE_LIST, &big, 4);
    EXPECT_EQ(value_of(store->get(key, "Big")), SettingsValue::dword(0x04030201));
    EXPECT_FALSE(value_of(store->get(key, "Odd")));
    // The unknown type is no error: the read succeeds and holds no value.
    EXPECT_TRUE(store->get(key, "Odd").has_value());

    EXPECT_TRUE(store->remove_key(key));
    EXPECT_NE(RegGetValueW(HKEY_CURRENT_USER, wide_key.c_str(), L"Language", RRF_RT_ANY, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
}

}  // namespace
