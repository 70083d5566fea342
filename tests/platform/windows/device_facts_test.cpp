// The device readers against the real system. The reading rules have their own tests on every
// build; these prove that the readers fetch the right bytes and hand them over whole.
#include "platform/device_facts.hpp"
#include "platform/windows/win32.hpp"
#include "windows_test_support.hpp"

#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace platform::device;

// The system's class key for display adapters. Each adapter has a subkey here named with a
// four-digit number.
constexpr wchar_t kDisplayClassKey[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";

TEST(WindowsDeviceFacts, os_version_names_windows_and_the_running_build) {
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    // RtlGetVersion gives the real version, while GetVersionEx gives one that depends on the
    // program's manifest. The cast through void* avoids a compiler warning about unrelated
    // function types.
    auto get_version = reinterpret_cast<RtlGetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    ASSERT_TRUE(get_version);
    OSVERSIONINFOW version{};
    // The caller must fill in the structure's size before the call.
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_EQ(get_version(&version), 0);

    const OsVersion os = read_os_version({});
    ASSERT_TRUE(os.name);
    EXPECT_NE(os.name->find("Windows"), std::string::npos) << *os.name;
    ASSERT_TRUE(os.build);
    // "CurrentBuild", then ".UBR" when the revision is there.
    EXPECT_TRUE(std::regex_match(*os.build, std::regex(std::to_string(version.dwBuildNumber) + R"((\.\d+)?)")))
        << *os.build;
}

TEST(WindowsDeviceFacts, processor_memory_and_names_of_place_and_time) {
    const CpuFacts cpu = read_cpu_facts({});
    ASSERT_TRUE(cpu.threads);
    EXPECT_EQ(*cpu.threads, std::thread::hardware_concurrency());
    ASSERT_TRUE(cpu.cores);
    EXPECT_GE(*cpu.cores, 1u);
    // A core runs at least one thread, so a core count above the thread count would mean the two
    // were mixed up.
    EXPECT_LE(*cpu.cores, *cpu.threads);
    ASSERT_TRUE(cpu.name);
    EXPECT_FALSE(cpu.name->empty());

    const auto ram = read_ram_total_bytes({});
    ASSERT_TRUE(ram);
    // A floor of 64 MiB (67,108,864 bytes), low enough for a small machine but high enough to
    // notice a wrong unit: 16 GiB given in KiB would be 16,777,216.
    EXPECT_GE(*ram, 64ull << 20);

    const auto locale = read_locale(process_environment());
    ASSERT_TRUE(locale);
    // Windows returns 0 for a name it does not accept as a locale, so this tests the form of the
    // name without fixing which locale the machine uses.
    EXPECT_NE(LocaleNameToLCID(platform::win32::widen(*locale).c_str(), 0), 0u) << *locale;
    const auto zone = read_time_zone({}, process_environment());
    ASSERT_TRUE(zone);
    EXPECT_FALSE(zone->empty());
}

TEST(WindowsDeviceFacts, free_space_is_that_of_the_folder_given_and_none_for_a_missing_one) {
    tovik_test::TempDir dir;
    ULARGE_INTEGER total{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(dir.path.c_str(), nullptr, &total, nullptr));
    const auto free_bytes = read_disk_free_bytes(dir.path);
    ASSERT_TRUE(free_bytes);
    // Compared with the total and not with a second reading of the free space, which other
    // programs can change between the two calls.
    EXPECT_LE(*free_bytes, total.QuadPart);
    // No figure for a missing folder, and no fallback to the nearest parent that exists.
    EXPECT_FALSE(read_disk_free_bytes(dir.path / "missing" / "deeper"));

    FactSources sources;
    sources.program_folder = dir.path;
    // With the display query off the display fact stays empty, while the disk fact is still filled
    // from the folder given.
    sources.query_display = false;
    const DeviceFacts facts = read_device_facts(sources);
    EXPECT_TRUE(facts.disk_free_bytes);
    EXPECT_FALSE(facts.display);

    const auto folder = running_program_folder();
    ASSERT_TRUE(folder);
    // Compares the folders themselves, so two spellings of the same path are equal.
    EXPECT_TRUE(fs::equivalent(*folder, platform::executable_path()->parent_path()));
}

TEST(WindowsDeviceFacts, display_mode_is_the_screen_size) {
    const auto mode = read_display_mode(process_environment());
    ASSERT_TRUE(mode);
    // These metrics describe the primary monitor, so that is the one the reader must report.
    EXPECT_EQ(mode->width, static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(mode->height, static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
}

// The identities a machine may lack (Wine gives no SMBIOS table, and a sandbox may have no network
// adapter or no disk serial): when the system gives one it has its fixed shape; when it gives
// none the case is skipped, so a check that ran on nothing shows in the run.
TEST(WindowsDeviceFacts, the_system_uuid_when_present_has_its_shape) {
    const auto uuid = read_system_uuid({});
    if (!uuid) GTEST_SKIP() << "the system gives no SMBIOS system UUID here";
    EXPECT_TRUE(std::regex_match(*uuid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << *uuid;
}

TEST(WindowsDeviceFacts, the_mac_address_when_present_has_its_shape) {
    const auto mac = read_mac_address({});
    if (!mac) GTEST_SKIP() << "the system lists no network adapter with an address here";
    // Five pairs with a colon and a last one without: six bytes in upper-case hex.
    EXPECT_TRUE(std::regex_match(*mac, std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}"))) << *mac;
}

TEST(WindowsDeviceFacts, the_disk_serial_when_present_is_trimmed) {
    const auto serial = read_disk_serial({});
    if (!serial) GTEST_SKIP() << "the system gives no serial number for the first disk here";
    EXPECT_FALSE(serial->empty());
    // The check above rules out an empty text, for which front and back would be undefined.
    EXPECT_NE(serial->front(), ' ');
    EXPECT_NE(serial->back(), ' ');
}

// Two adapter keys of our own in the display class: the readers find them among the system's,
// with every value, also a description longer than the first read's buffer.
class DisplayClassKeys : public testing::Test {
protected:
    // Writing below HKEY_LOCAL_MACHINE normally needs administrator rights. A skip here keeps the
    // test body from running, but TearDown still runs and removes the keys made up to then.
    void SetUp() override {
        for (const wchar_t* name : {L"9876", L"9877", L"Tovik9878"}) {
            const std::wstring path = std::wstring(kDisplayClassKey) + L"\\" + name;
            HKEY key = nullptr;
            // Volatile keys are not written to disk, so a run that breaks off leaves nothing after
            // a restart.
            const LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
            if (rc != ERROR_SUCCESS) GTEST_SKIP() << "the display class key cannot be written here (" << rc << ")";
            // Recorded as soon as the key exists, so that TearDown knows it even if a later step
            // fails.
            keys_.push_back(path);
            RegCloseKey(key);
        }
        set_text(L"9876", L"DriverDesc", L"Tovik Test Adapter");
        set_text(L"9876", L"DriverVersion", L"31.0.15.1");
        set_text(L"9876", L"MatchingDeviceId", L"PCI\\VEN_10DE&DEV_2484&SUBSYS_146B10DE&REV_A1");
        // 4 GiB is 4,294,967,296 bytes, one more than 32 bits can hold, so reading the value as a
        // DWORD would give the wrong size.
        const std::uint64_t four_gib = 4ull << 30;
        set(L"9876", L"HardwareInformation.qwMemorySize", REG_QWORD, &four_gib, sizeof four_gib);
        // This adapter has nothing but its description, so the other values must come back as
        // absent and not as empty text or zero.
        set_text(L"9877", L"DriverDesc", long_description());
        // Not a numbered adapter key: never an adapter, whatever it holds.
        set_text(L"Tovik9878", L"DriverDesc", L"Not An Adapter");
    }
    void TearDown() override {
        for (const std::wstring& path : keys_) RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    }
    // 1506 characters, or 3014 bytes with the terminator.
    static std::wstring long_description() { return L"Tovik " + std::wstring(1500, L'x'); }
    void set(const wchar_t* sub, const wchar_t* name, DWORD type, const void* data, DWORD size) {
        const std::wstring path = std::wstring(kDisplayClassKey) + L"\\" + sub;
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, type, data, size), ERROR_SUCCESS);
    }
    // The registry wants the size in bytes with the terminator included, hence one more character
    // and the factor for wchar_t.
    void set_text(const wchar_t* sub, const wchar_t* name, const std::wstring& text) {
        set(sub, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    std::vector<std::wstring> keys_;
};

TEST_F(DisplayClassKeys, numbered_keys_become_adapters_with_their_values) {
    const auto adapters = read_display_adapters({});
    // Returns a pointer into the list above, valid as long as that list is. Searching by
    // description leaves the machine's own adapters out of the test.
    const auto find = [&](std::string_view description) -> const DisplayAdapterInfo* {
        for (const auto& a : adapters) {
            if (a.description == description) return &a;
        }
        return nullptr;
    };
    const DisplayAdapterInfo* test = find("Tovik Test Adapter");
    ASSERT_TRUE(test);
    // The hardware id is cut down to its four numbers in lower case: VEN_10DE, DEV_2484,
    // SUBSYS_146B10DE and REV_A1 become 10de:2484:146b10de:a1. The memory is given in MiB, so 4
    // GiB becomes 4096.
    EXPECT_EQ(*test, (DisplayAdapterInfo{"Tovik Test Adapter", "31.0.15.1", "10de:2484:146b10de:a1", 4096}));
    const DisplayAdapterInfo* long_one = find("Tovik " + std::string(1500, 'x'));
    ASSERT_TRUE(long_one);
    // The description was already matched by the search, so this comparison is about the three
    // absent values.
    EXPECT_EQ(*long_one, (DisplayAdapterInfo{long_one->description, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_FALSE(find("Not An Adapter"));
}

}  // namespace
