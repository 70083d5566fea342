// The device facts on Windows: the registry, the processor and memory queries, the first physical
// drive's descriptor, the firmware's SMBIOS table and the adapter list. This file only fetches the
// bytes; how they read is decided by the rules of platform/device_windows_rules, tested on every
// build. The root folder and the environment of the interface have no part here: every source is
// a system call.
#include "platform/device_facts.hpp"
#include "platform/device_windows_rules.hpp"
#include "platform/windows/win32.hpp"

#include <winsock2.h>
#include <iphlpapi.h>
#include <winioctl.h>

#include <algorithm>
#include <limits>
#include <map>

namespace platform::device {
namespace fs = std::filesystem;
namespace rules = platform::device::windows;
namespace {

constexpr wchar_t kCurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// The subkey 0 describes the first logical processor; read_cpu_facts takes its name as the name
// for the whole machine.
constexpr wchar_t kProcessorKey[] = L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr wchar_t kDisplayClassKey[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";
// read_display_adapters asks for these below each adapter's subkey. A driver need not write them
// all, and read_values simply leaves out what it cannot read.
constexpr const wchar_t* kAdapterValueNames[] = {L"DriverDesc", L"HardwareInformation.qwMemorySize",
                                                 L"HardwareInformation.MemorySize", L"DriverVersion",
                                                 L"MatchingDeviceId"};

// physical_core_count passes the array on as plain bytes, so both sides must agree on the entry
// size. A 32-bit build, where the entry has 24 bytes, stops here instead of counting wrongly.
static_assert(sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) == rules::processor_information_size,
              "the core count reads 32-byte processor entries");

// Any failure, be it a missing key or denied access, gives an empty key, which callers must test
// before using it.
win32::Key open_for_reading(HKEY parent, const wchar_t* path) {
    win32::Key key;
    if (RegOpenKeyExW(parent, path, 0, KEY_READ, key.out()) != ERROR_SUCCESS) key.reset();
    return key;
}

// One value with its type and bytes, read into a 2048-byte buffer that grows to what the
// registry asks for (the value may grow between the calls, so it asks again).
std::optional<rules::RegistryValue> read_value(HKEY key, const wchar_t* name) {
    std::vector<std::uint8_t> buffer(2048);
    // A 5000-byte value fails the first call, which reports 5000; the buffer becomes max(5000,
    // 4096) = 5000 and the second call succeeds. The limit of four keeps a value that grows each
    // time from looping forever.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(buffer.size());
        const LONG rc = RegQueryValueExW(key, name, nullptr, &type, buffer.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            buffer.resize(std::max<std::size_t>(size, buffer.size() * 2));
            continue;
        }
        if (rc != ERROR_SUCCESS) return std::nullopt;
        // After success size is the number of bytes stored, so the unused tail is cut off and the
        // vector's length is the value's length.
        buffer.resize(size);
        return rules::RegistryValue{type, std::move(buffer)};
    }
    return std::nullopt;
}

// The named values that exist below the key, under their UTF-8 names.
rules::RegistryValues read_values(HKEY key, std::span<const wchar_t* const> names) {
    rules::RegistryValues out;
    for (const wchar_t* name : names) {
        if (auto value = read_value(key, name)) out.emplace(win32::narrow(name), std::move(*value));
    }
    return out;
}

// A key that does not open and a value that cannot be read both give no text; the value's type is
// left for registry_text to judge.
std::optional<std::string> read_text(HKEY parent, const wchar_t* path, const wchar_t* name) {
    const win32::Key key = open_for_reading(parent, path);
    if (!key) return std::nullopt;
    const auto value = read_value(key.get(), name);
    if (!value) return std::nullopt;
    return rules::registry_text(*value);
}

// A view, not a copy: it must not outlive the caller's buffer. Callers pass the buffer's whole
// capacity as count, so the text still has to be cut at its NUL.
std::span<const char16_t> units_of(const wchar_t* text, std::size_t count) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return {reinterpret_cast<const char16_t*>(text), count};
}

std::optional<std::uint64_t> physical_core_count() {
    DWORD needed = 0;
    // This call is expected to fail for want of a buffer; it is made only for the byte count it
    // leaves in needed, so its result is ignored.
    GetLogicalProcessorInformation(nullptr, &needed);
    const auto entries = rules::processor_information_entries(needed);
    if (!entries) return std::nullopt;
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> buffer(*entries);
    DWORD length = static_cast<DWORD>(buffer.size() * sizeof buffer[0]);
    if (!GetLogicalProcessorInformation(buffer.data(), &length)) return std::nullopt;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                                              buffer.size() * sizeof buffer[0]);
    // length now holds what the second call really wrote, which may be less than the buffer, so
    // both are handed over.
    return rules::processor_core_count(bytes, length);
}

// The full path of the running program, in a buffer that grows until the path fits.
std::optional<fs::path> program_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    // With MAX_PATH at 260 the sizes tried are 260, 520 and so on up to 16640; the next doubling,
    // 33280, ends the loop without a path.
    while (buffer.size() <= 32768) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        // A truncated path returns the full buffer size, while one that fits returns its length
        // without the NUL. Only a strictly smaller n is therefore a whole path.
        if (n < buffer.size()) return win32::to_path(std::wstring_view(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
    return std::nullopt;
}

// Copies what the rules need out of the linked list, keeping the system's order, which matters
// because the first active adapter is the one chosen later.
std::vector<rules::NetworkAdapter> adapters_from_list(const IP_ADAPTER_ADDRESSES* first) {
    std::vector<rules::NetworkAdapter> out;
    for (const IP_ADAPTER_ADDRESSES* a = first; a != nullptr; a = a->Next) {
        rules::NetworkAdapter adapter;
        adapter.interface_type = a->IfType;
        adapter.up = a->OperStatus == IfOperStatusUp;
        // The reported length is capped at the array's size, so the copy cannot run past it.
        // Adapters without a hardware address, such as loopback, report 0 and get an empty one.
        const std::size_t length = std::min<std::size_t>(a->PhysicalAddressLength, sizeof a->PhysicalAddress);
        adapter.physical_address.assign(a->PhysicalAddress, a->PhysicalAddress + length);
        out.push_back(std::move(adapter));
    }
    return out;
}

}  // namespace

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const auto value = win32::environment_variable(win32::widen(name));
        if (!value) return std::nullopt;
        return win32::narrow(*value);
    };
}

OsVersion read_os_version(const fs::path&) {
    const win32::Key key = open_for_reading(HKEY_LOCAL_MACHINE, kCurrentVersionKey);
    if (!key) return {};
    // UBR is a number while the others are text, which is why values travel with their registry
    // type.
    constexpr const wchar_t* names[] = {L"CurrentBuild", L"UBR", L"ProductName", L"DisplayVersion"};
    return rules::os_version_from_registry(read_values(key.get(), names));
}

std::optional<std::string> read_locale(const EnvLookup&) {
    wchar_t name[85] = {};
    if (GetUserDefaultLocaleName(name, 85) <= 0) return std::nullopt;
    return rules::wide_text_until_nul(units_of(name, 85));
}

std::optional<std::string> read_time_zone(const fs::path&, const EnvLookup&) {
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    // TIME_ZONE_ID_UNKNOWN is no failure: it is the answer for a zone without daylight saving
    // time, so only the invalid id is refused.
    if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return std::nullopt;
    // The key name is the zone's registry name and is not translated, unlike the standard and
    // daylight names in the same structure.
    std::string name = rules::wide_text_until_nul(units_of(zone.TimeZoneKeyName, std::size(zone.TimeZoneKeyName)));
    if (name.empty()) return std::nullopt;
    return name;
}

CpuFacts read_cpu_facts(const fs::path&) {
    CpuFacts out;
    out.name = read_text(HKEY_LOCAL_MACHINE, kProcessorKey, L"ProcessorNameString");
    out.cores = physical_core_count();
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    // This counts logical processors: eight cores with two threads each give 16 here and 8 in
    // cores. Each fact is filled on its own, so one failing leaves the others.
    if (info.dwNumberOfProcessors != 0) out.threads = info.dwNumberOfProcessors;
    return out;
}

std::optional<std::uint64_t> read_ram_total_bytes(const fs::path&) {
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is set beforehand.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return status.ullTotalPhys;
}

std::optional<fs::path> running_program_folder() {
    const auto path = program_path();
    if (!path || !path->has_parent_path()) return std::nullopt;
    return path->parent_path();
}

std::optional<std::uint64_t> read_disk_free_bytes(const fs::path& folder) {
    // The first result: what this user may still write, with quotas applied.
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}

std::optional<std::string> read_disk_serial(const fs::path&) {
    // No access rights asked: the property query needs none, so no elevation is needed either.
    win32::Handle drive(CreateFileW(L"\\\\.\\PhysicalDrive0", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!drive) return std::nullopt;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::vector<std::uint8_t> descriptor(1024, 0);
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(drive.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, 12, descriptor.data(),
                                    static_cast<DWORD>(descriptor.size()), &returned, nullptr);
    // The result is already in ok and descriptor, so the drive need not stay open while the bytes
    // are parsed.
    drive.reset();
    if (!ok) return std::nullopt;
    return rules::storage_descriptor_serial(descriptor, returned);
}

std::optional<std::string> read_system_uuid(const fs::path&) {
    // The provider signature is the four letters packed with the first one highest: 0x52, 0x53,
    // 0x4D, 0x42 give 0x52534D42.
    constexpr DWORD raw_smbios = ('R' << 24) | ('S' << 16) | ('M' << 8) | 'B';
    const UINT size = GetSystemFirmwareTable(raw_smbios, 0, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::vector<std::uint8_t> table(size, 0);
    // The count is not checked here: it is 0 on failure and exceeds size if the table no longer
    // fits, so the parser gets it beside the buffer.
    const UINT returned = GetSystemFirmwareTable(raw_smbios, 0, table.data(), size);
    return rules::raw_smbios_system_uuid(table, returned);
}

std::optional<std::string> read_mac_address(const fs::path&) {
    constexpr ULONG flags =
        GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // The list is made of pointers into the buffer: keep it aligned for them.
    std::vector<std::uint64_t> buffer(16384 / sizeof(std::uint64_t), 0);
    // Adapters can appear between two calls, so even a buffer of the size just asked for may be
    // too small; after three tries the address is given up.
    for (int call = 0; call < 3; ++call) {
        ULONG size = static_cast<ULONG>(buffer.size() * sizeof buffer[0]);
        auto* list = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
        const ULONG rc = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, list, &size);
        if (rc == ERROR_SUCCESS) {
            const auto adapters = adapters_from_list(list);
            return rules::first_active_adapter_address(adapters);
        }
        if (rc != ERROR_BUFFER_OVERFLOW) return std::nullopt;
        // Rounds up to whole 8-byte units: 20001 bytes become 2501 units, or 20008 bytes.
        buffer.assign((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
    }
    return std::nullopt;
}

std::vector<DisplayAdapterInfo> read_display_adapters(const fs::path&) {
    const win32::Key cls = open_for_reading(HKEY_LOCAL_MACHINE, kDisplayClassKey);
    if (!cls) return {};
    std::vector<rules::ClassSubkey> subkeys;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Capacity going in, name length without the NUL coming out, so it must be set afresh on
        // each pass.
        DWORD length = static_cast<DWORD>(std::size(name));
        const LONG rc = RegEnumKeyExW(cls.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue;  // a key that cannot be named is skipped, the rest still count
        rules::ClassSubkey subkey{win32::narrow(std::wstring_view(name, length)), std::nullopt};
        // A subkey that does not open stays in the list with no values, which keeps it distinct
        // from one that opened but held none of the names.
        if (const win32::Key adapter = open_for_reading(cls.get(), name)) {
            subkey.values = read_values(adapter.get(), kAdapterValueNames);
        }
        subkeys.push_back(std::move(subkey));
    }
    return rules::display_adapters_from_class(subkeys);
}

}  // namespace platform::device
