#pragma once
// Pure parsers for the text and byte formats the device readers meet: bytes in, values out.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::device {

// Bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_with_replacement(std::span<const std::uint8_t> bytes);

// The text of `bytes` up to the first NUL, decoded as above and trimmed of white space; nothing
// when that leaves it empty (a serial number field, for example).
std::optional<std::string> trimmed_text_before_nul(std::span<const std::uint8_t> bytes);

// os-release: KEY=VALUE lines, values optionally quoted with shell escapes; comments skipped.
std::map<std::string, std::string> parse_os_release(std::string_view text);

// "/proc/cpuinfo": the first processor name, the number of processor entries and the number of
// distinct physical cores ("physical id" with "core id", else "cpu cores" per package).
struct CpuinfoSummary {
    std::optional<std::string> model_name;
    std::uint64_t processors = 0;
    std::optional<std::uint64_t> physical_cores;
};
CpuinfoSummary parse_cpuinfo(std::string_view text);

// A kernel CPU list such as "0-3,8,10-11" as its members; none when malformed.
std::optional<std::vector<std::uint32_t>> parse_cpu_list(std::string_view text);

// "/proc/meminfo": MemTotal in bytes.
std::optional<std::uint64_t> parse_meminfo_total_bytes(std::string_view text);

// A POSIX locale value (pt_BR.UTF-8@euro) as a locale name (pt-BR); none for C and POSIX.
std::optional<std::string> locale_name_from_posix(std::string_view value);

// The zone name in a path into a zoneinfo database (/usr/share/zoneinfo/Europe/Paris → Europe/Paris).
std::optional<std::string> zone_name_from_zoneinfo_path(std::string_view path);

// SCSI VPD page 0x80 (unit serial number): the serial text, trimmed; none when malformed or empty.
std::optional<std::string> serial_from_vpd_page80(std::span<const std::uint8_t> page);

// A udev database record: the value of "E:<key>=" lines.
std::optional<std::string> udev_property(std::string_view record, std::string_view key);

// The SMBIOS structure table (without any header): the system UUID of the first type 1 structure
// in its usual hyphenated upper-case form; none when absent, unset (all 00 or all FF) or malformed.
std::optional<std::string> smbios_system_uuid(std::span<const std::uint8_t> table);

// A hardware address in sysfs form (aa:bb:cc:dd:ee:ff) as its six bytes.
std::optional<std::vector<std::uint8_t>> parse_hardware_address(std::string_view text);
// Six bytes as upper-case hex pairs joined by ':'.
std::string format_hardware_address(std::span<const std::uint8_t> bytes);

// Identifiers of a PCI device as sysfs gives them ("0x10de").
struct PciIds {
    std::uint16_t vendor = 0;
    std::uint16_t device = 0;
    std::optional<std::uint16_t> subsystem_vendor;
    std::optional<std::uint16_t> subsystem_device;
    std::optional<std::uint8_t> revision;
};
// A sysfs hexadecimal attribute ("0x030000\n").
std::optional<std::uint32_t> parse_sysfs_hex(std::string_view text);
// vendor:device[:subsystem device+vendor][:revision], lower-case hex, as the adapter identifier.
std::string pci_id_text(const PciIds& ids);

// Vendor and device names from a pci.ids database; the device name is none when it is not listed.
struct PciNames {
    std::string vendor;
    std::optional<std::string> device;
};
std::optional<PciNames> lookup_pci_names(std::string_view database, std::uint16_t vendor, std::uint16_t device);

}  // namespace platform::device
