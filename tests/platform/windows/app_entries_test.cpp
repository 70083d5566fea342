// The installed-apps entry in the real current-user hive and the shell link through the real
// shell, read back with the system's own calls.
#include "platform/app_entries.hpp"
#include "windows_test_support.hpp"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::AppEntryValue;

// The fixture appends its own key name to this path. The empty-name test reads the key itself.
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The error text of a writer, none when it succeeded: a failed assertion then shows the text.
std::optional<std::string> failure_of(const base::Result<void, std::string>& result) {
    if (result) return std::nullopt;
    return result.error();
}

// An entry of this test process alone, removed afterwards.
class UninstallEntry : public testing::Test {
protected:
    // Deletes subkeys too. The result is ignored because a test may have removed the entry
    // already.
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, key_path().c_str()); }
    std::wstring key_path() const {
        // Widening byte by byte is correct here because the name is plain ASCII.
        return std::wstring(kUninstallKey) + L"\\" + std::wstring(name.begin(), name.end());
    }
    // RegSetKeyValueW creates the key when it is missing, so a test can store values without
    // calling the writer first, including types and lengths the writer does not produce.
    void set_raw(const wchar_t* value, DWORD type, std::vector<std::uint8_t> data) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key_path().c_str(), value, type, data.data(),
                                  static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }
    // The value's type and bytes as stored.
    std::pair<DWORD, std::vector<std::uint8_t>> raw(const wchar_t* value) const {
        std::vector<std::uint8_t> data(4096);
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        // Any type is accepted and nothing is expanded, so a wrongly chosen type shows up in the
        // comparison. A missing value, or one above 4096 bytes, comes back as REG_NONE with no
        // data.
        if (RegGetValueW(HKEY_CURRENT_USER, key_path().c_str(), value, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(),
                         &size) != ERROR_SUCCESS)
            return {REG_NONE, {}};
        // The size goes in as the buffer's capacity and comes back as the number of bytes read.
        data.resize(size);
        return {type, data};
    }
    // The process id keeps test runs going on at the same time out of each other's entries.
    std::string name = "Tovik.Test-" + std::to_string(GetCurrentProcessId());
};

// The bytes of a REG_SZ value: each unit low byte first, then a two-byte terminator. 'U' (0x0055)
// gives 55 00, and the dash U+2013 gives 13 20.
std::vector<std::uint8_t> utf16_with_nul(std::wstring_view text) {
    std::vector<std::uint8_t> out;
    for (wchar_t unit : text) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    out.insert(out.end(), {0, 0});
    return out;
}

TEST_F(UninstallEntry, texts_and_numbers_are_stored_with_their_types_and_the_entry_removed_whole) {
    // The location holds characters outside ASCII, to show that UTF-8 is converted and not widened
    // byte by byte. 0xFFFFFFFF is the largest DWORD, and would come back wrong if it passed
    // through a signed or narrower type.
    const std::vector<AppEntryValue> values{
        {"DisplayName", std::string("Ulmora")},
        {"InstallLocation", std::string("C:\\TovikTecnologia\\Ulmora – ç")},
        {"NoModify", std::uint32_t{1}},
        {"EstimatedSize", std::uint32_t{0xFFFFFFFF}},
    };
    ASSERT_EQ(failure_of(platform::write_installed_app_entry(name, values)), std::nullopt);
    EXPECT_EQ(raw(L"DisplayName"), std::make_pair(DWORD{REG_SZ}, utf16_with_nul(L"Ulmora")));
    EXPECT_EQ(raw(L"InstallLocation"),
              std::make_pair(DWORD{REG_SZ}, utf16_with_nul(L"C:\\TovikTecnologia\\Ulmora \u2013 \u00e7")));
    EXPECT_EQ(raw(L"NoModify"), std::make_pair(DWORD{REG_DWORD}, std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(platform::read_installed_app_entry_number(name, "EstimatedSize"), 0xFFFFFFFFu);

    // Writing again keeps the key and replaces the values given.
    const std::vector<AppEntryValue> update{{"EstimatedSize", std::uint32_t{7}}};
    ASSERT_EQ(failure_of(platform::write_installed_app_entry(name, update)), std::nullopt);
    EXPECT_EQ(platform::read_installed_app_entry_number(name, "EstimatedSize"), 7u);
    // The second write did not list DisplayName, so it must still be there.
    EXPECT_EQ(raw(L"DisplayName").first, DWORD{REG_SZ});

    // RegDeleteKey refuses a key that has subkeys, so this child makes the test fail unless the
    // removal takes the whole tree.
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (key_path() + L"\\Sub").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &child, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(child);
    ASSERT_EQ(failure_of(platform::remove_installed_app_entry(name)), std::nullopt);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key_path().c_str(), 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    // A missing entry is an error of its own.
    const auto again = failure_of(platform::remove_installed_app_entry(name));
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->empty());
}

// Stores values of several types and sizes directly, then asks the reader for each. Both the type
// and the length must fit: four bytes of REG_BINARY are no number, and neither is a REG_DWORD of
// two bytes.
TEST_F(UninstallEntry, a_stored_number_is_only_a_four_byte_number_of_either_order) {
    struct Case {
        const wchar_t* value;
        DWORD type;
        std::vector<std::uint8_t> data;
        std::optional<std::uint32_t> number;
    };
    // Both byte orders must give the same number: 78 56 34 12 as REG_DWORD and 12 34 56 78 as
    // REG_DWORD_BIG_ENDIAN are 0x12345678.
    const std::vector<Case> cases{
        {L"little", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, 0x12345678u},
        {L"big", REG_DWORD_BIG_ENDIAN, {0x12, 0x34, 0x56, 0x78}, 0x12345678u},
        {L"text", REG_SZ, utf16_with_nul(L"1234"), std::nullopt},
        {L"short", REG_DWORD, {1, 0}, std::nullopt},
        {L"wide", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {L"binary", REG_BINARY, {1, 0, 0, 0}, std::nullopt},
        {L"long", REG_BINARY, std::vector<std::uint8_t>(100, 1), std::nullopt},
    };
    for (const Case& c : cases) set_raw(c.value, c.type, c.data);
    for (const Case& c : cases) {
        const std::string value_name(c.value, c.value + wcslen(c.value));
        EXPECT_EQ(platform::read_installed_app_entry_number(name, value_name), c.number) << value_name;
    }
    EXPECT_EQ(platform::read_installed_app_entry_number(name, "missing"), std::nullopt);
    // Here the key itself is missing, while the check above misses a value in a key that exists.
    EXPECT_EQ(platform::read_installed_app_entry_number(name + ".other", "little"), std::nullopt);
}

// With an empty name the entry's path would be the Uninstall key itself: a write would leave its
// value there, and a removal would take the whole list with it. Both must fail before they touch
// the registry.
TEST(UninstallEntryName, an_empty_name_never_reaches_the_uninstall_list) {
    const std::vector<AppEntryValue> values{{"TovikStray", std::string("x")}};
    EXPECT_FALSE(platform::write_installed_app_entry("", values));
    EXPECT_FALSE(platform::remove_installed_app_entry(""));
    DWORD type = 0;
    // No buffer is passed, since the question is just whether the value exists.
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"TovikStray", RRF_RT_ANY, &type, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
}

// The index starts at -1, so that an index of 0 in a test must have come from the link.
struct LinkFields {
    std::wstring target, folder, icon, description;
    int icon_index = -1;
};

// What the shell reads back from a link file, on a thread of its own with its own COM.
LinkFields read_link(const fs::path& link) {
    LinkFields out;
    // COM initialisation belongs to a thread, so a short-lived one leaves the test's thread
    // without COM. The join makes the captured references valid throughout and the result complete
    // before it is returned.
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IShellLinkW* shell_link = nullptr;
        IPersistFile* file = nullptr;
        // The chain stops at the first failure, which leaves the fields empty, so a link that
        // cannot be loaded fails the comparisons.
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                       reinterpret_cast<void**>(&shell_link))) &&
            SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
            SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
            wchar_t text[1024];
            // SLGP_RAWPATH asks for the path as the link stores it, without resolving it.
            if (SUCCEEDED(shell_link->GetPath(text, 1024, nullptr, SLGP_RAWPATH))) out.target = text;
            if (SUCCEEDED(shell_link->GetWorkingDirectory(text, 1024))) out.folder = text;
            if (SUCCEEDED(shell_link->GetIconLocation(text, 1024, &out.icon_index))) out.icon = text;
            if (SUCCEEDED(shell_link->GetDescription(text, 1024))) out.description = text;
        }
        // Both interfaces must be released before CoUninitialize, which may unload the code behind
        // them.
        if (file) file->Release();
        if (shell_link) shell_link->Release();
        CoUninitialize();
    }).join();
    return out;
}

// Target and icon lie in different folders, so a working folder taken from the wrong one is
// noticed. Neither file is created: a link can point to something that does not exist. The ç
// checks that the path stays Unicode all the way.
platform::ShortcutFields fields_in(const fs::path& folder, const fs::path& link) {
    return {folder / L"Launcher \u00e7" / "tovik_launcher.exe", folder / "Ulmora" / "ulmora.exe", "Ulmora", link};
}

TEST(DesktopShortcut, the_link_carries_target_folder_icon_and_description) {
    tovik_test::TempDir dir;
    const fs::path link = dir.path / platform::desktop_shortcut_file_name("Ulmora");
    EXPECT_EQ(link.filename(), "Ulmora.lnk");
    const auto fields = fields_in(dir.path, link);
    ASSERT_EQ(failure_of(platform::create_shortcut(fields)), std::nullopt);
    ASSERT_TRUE(fs::is_regular_file(link));

    const LinkFields read = read_link(link);
    EXPECT_EQ(read.target, fields.target.native());
    EXPECT_EQ(read.folder, fields.target.parent_path().native());
    EXPECT_EQ(read.icon, fields.icon.native());
    // Index 0 is the first icon in the file.
    EXPECT_EQ(read.icon_index, 0);
    EXPECT_EQ(read.description, L"Ulmora");
}

TEST(DesktopShortcut, a_failing_step_is_named_with_its_result_and_leaves_no_file) {
    tovik_test::TempDir dir;
    // The link's parent folder does not exist, so the earlier steps succeed and saving is the one
    // that fails.
    const fs::path link = dir.path / "missing folder" / "Ulmora.lnk";
    const auto error = failure_of(platform::create_shortcut(fields_in(dir.path, link)));
    ASSERT_TRUE(error);
    // A failing HRESULT has its top bit set, hence the leading 8 followed by seven upper-case hex
    // digits, as in 0x80070003.
    EXPECT_TRUE(std::regex_match(*error, std::regex(R"(IPersistFile::Save failed \(HRESULT 0x8[0-9A-F]{7}\))")))
        << *error;
    EXPECT_FALSE(fs::exists(link));
}

// Whatever COM the calling thread already has, the link is made and that COM stays as it was:
// a thread without COM has none afterwards.
TEST(DesktopShortcut, the_callers_com_is_left_as_it_was) {
    struct Case {
        const char* name;
        std::optional<DWORD> mode;
    };
    const Case cases[] = {
        {"none", std::nullopt}, {"apartment", COINIT_APARTMENTTHREADED}, {"multithreaded", COINIT_MULTITHREADED}};
    for (const Case& c : cases) {
        tovik_test::TempDir dir;
        const fs::path link = dir.path / "Ulmora.lnk";
        // Both start values are failures, so a thread body that did not run cannot pass.
        std::optional<std::string> error = std::string("not run");
        HRESULT after = E_FAIL;
        // A new thread for each case, because COM set up for one mode would make the next mode
        // fail with RPC_E_CHANGED_MODE.
        std::thread([&] {
            if (c.mode) CoInitializeEx(nullptr, *c.mode);
            error = failure_of(platform::create_shortcut(fields_in(dir.path, link)));
            // S_FALSE: COM was still initialised in that mode; S_OK: it had to be initialised anew.
            after = CoInitializeEx(nullptr, c.mode.value_or(COINIT_MULTITHREADED));
            // Undoes the probe above. A CoInitializeEx that returns S_FALSE has to be balanced as
            // well.
            CoUninitialize();
            // Undoes the thread's own initialisation, made just when the case has a mode.
            if (c.mode) CoUninitialize();
        }).join();
        EXPECT_EQ(error, std::nullopt) << c.name;
        EXPECT_TRUE(fs::is_regular_file(link)) << c.name;
        EXPECT_EQ(after, c.mode ? S_FALSE : S_OK) << c.name;
    }
}

}  // namespace
