#pragma once
// How the Windows sources of the device record are read: the rules that turn registry values,
// storage descriptors, firmware tables and adapter lists into facts. Pure, so they are tested on
// every build and the Windows readers only fetch bytes and pass them here.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_facts.hpp"

namespace platform::device::windows {

// Registry value types, as the registry numbers them.
inline constexpr std::uint32_t reg_sz = 1;
inline constexpr std::uint32_t reg_expand_sz = 2;
inline constexpr std::uint32_t reg_binary = 3;
inline constexpr std::uint32_t reg_dword = 4;
inline constexpr std::uint32_t reg_dword_big_endian = 5;
inline constexpr std::uint32_t reg_multi_sz = 7;
inline constexpr std::uint32_t reg_qword = 11;

struct RegistryValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};
using RegistryValues = std::map<std::string, RegistryValue, std::less<>>;

// A text value (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ): UTF-16LE with invalid units replaced by
// U+FFFD, trailing NULs removed, and in a multi-string each remaining NUL turned into a line feed.
std::optional<std::string> registry_text(const RegistryValue& value);
// A 32-bit number: exactly 4 bytes of REG_DWORD (little-endian) or REG_DWORD_BIG_ENDIAN.
std::optional<std::uint32_t> registry_dword(const RegistryValue& value);

// A fixed-size UTF-16 buffer (locale name, time-zone key name) up to its first NUL, with invalid
// units replaced by U+FFFD.
std::string wide_text_until_nul(std::span<const char16_t> units);

// Processor-information entries (32 bytes each): how many to allocate for the length the first
// call asked for (none below one entry), and the physical cores among the entries returned.
inline constexpr std::size_t processor_information_size = 32;
std::optional<std::size_t> processor_information_entries(std::uint32_t needed_length);
std::optional<std::uint64_t> processor_core_count(std::span<const std::uint8_t> entries, std::uint32_t returned_length);

// "CurrentBuild" as an unsigned 32-bit decimal (one leading '+' allowed, nothing else).
std::optional<std::uint32_t> parse_current_build(std::string_view text);
// The product name with "Windows 10" renamed to "Windows 11" for builds above 21999.
std::string product_name_for_build(std::string product_name, const std::optional<std::string>& current_build);
// "CurrentBuild", with ".UBR" when the revision is known; none without "CurrentBuild".
std::optional<std::string> os_build_text(const std::optional<std::string>& current_build,
                                         std::optional<std::uint32_t> ubr);
// The three version fields from the values of the CurrentVersion key.
OsVersion os_version_from_registry(const RegistryValues& current_version);

// The serial number of a storage device descriptor (STORAGE_DEVICE_DESCRIPTOR) as returned by the
// property query: `returned` is the byte count the call reported.
std::optional<std::string> storage_descriptor_serial(std::span<const std::uint8_t> buffer, std::uint32_t returned);

// The raw SMBIOS block of the firmware-table query (8-byte header, then the structure table);
// `returned` is what the call reported.
std::optional<std::string> raw_smbios_system_uuid(std::span<const std::uint8_t> buffer, std::uint32_t returned);

// One entry of the adapter-address list, as much of it as the choice needs.
struct NetworkAdapter {
    std::uint32_t interface_type = 0;  // 6 Ethernet, 71 IEEE 802.11
    bool up = false;
    std::vector<std::uint8_t> physical_address;
};
// The address of the first Ethernet or Wi-Fi adapter that is up and has a 6-byte address.
std::optional<std::string> first_active_adapter_address(std::span<const NetworkAdapter> adapters);

// "MatchingDeviceId" (pci\ven_10de&dev_2484&subsys_146b10de&rev_a1) as 10de:2484:146b10de:a1.
std::optional<std::string> pci_id_from_matching_device_id(std::string_view matching_device_id);

// Adapter memory from "HardwareInformation.qwMemorySize", else "HardwareInformation.MemorySize":
// the first name present decides, even when it gives nothing.
std::optional<std::uint32_t> adapter_memory_mb(const RegistryValues& values);

// One sub-key of the display-adapter class key: its name and its values (none when it could not
// be opened).
struct ClassSubkey {
    std::string name;
    std::optional<RegistryValues> values;
};
// The display adapters of the class key's sub-keys, in the given order; only all-digit names with
// a text "DriverDesc" give an entry.
std::vector<DisplayAdapterInfo> display_adapters_from_class(std::span<const ClassSubkey> subkeys);

}  // namespace platform::device::windows
