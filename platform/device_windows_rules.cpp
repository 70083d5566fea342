/*
 * Turns bytes and values already fetched from Windows into device facts such as version fields,
 * core counts, serials and adapter records. Registry values first pass through the text and number
 * decoders, whose results feed the version and display-adapter rules; the storage, firmware and
 * network rules check lengths or sizes before handing bytes to the shared parsers. No state is
 * kept between calls, and input that fails a check gives an empty optional or is skipped.
 */
#include "platform/device_windows_rules.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/device_parsers.hpp"

namespace platform::device::windows {
namespace {

// Assembles the value byte by byte, so host byte order and alignment do not matter. There is no
// bounds check: the caller must have made sure that at + 4 bytes exist. Bytes 01 02 00 00 give
// 513.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint64_t{le32(b, at)} | (std::uint64_t{le32(b, at + 4)} << 32);
}

void append_utf8(std::string& out, char32_t cp) { base::utf8::append(out, cp); }

// A missing name and a value of a non-text type both come back as none, so callers cannot tell
// them apart.
std::optional<std::string> text_value(const RegistryValues& values, std::string_view name) {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return registry_text(it->second);
}

// UTF-16 to UTF-8 with replacement; NUL units become line feeds when asked.
std::string from_utf16(std::span<const char16_t> units, bool nul_is_line_feed) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // A high surrogate counts only with a low one right after it: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = U+1F600. The size test comes before the look at the next unit.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00));
            // The low half is already consumed; without this step it would be seen again as a lone
            // surrogate and add a U+FFFD.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else if (u == 0 && nul_is_line_feed) {
            out += '\n';
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> registry_text(const RegistryValue& value) {
    if (value.type != reg_sz && value.type != reg_expand_sz && value.type != reg_multi_sz) return std::nullopt;
    // An odd trailing byte is half a unit and carries no character.
    std::vector<char16_t> units(value.data.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
    }
    while (!units.empty() && units.back() == 0) units.pop_back();
    // With the trailing NULs gone, only separators between strings become line feeds: "a", NUL,
    // "b", NUL, NUL gives two lines with no empty line at the end.
    return from_utf16(units, value.type == reg_multi_sz);
}

std::string wide_text_until_nul(std::span<const char16_t> units) {
    const auto nul = std::find(units.begin(), units.end(), u'\0');
    // When there is no NUL, find returns the end and the whole buffer is taken.
    return from_utf16(units.first(static_cast<std::size_t>(nul - units.begin())), false);
}

std::optional<std::size_t> processor_information_entries(std::uint32_t needed_length) {
    if (needed_length < processor_information_size) return std::nullopt;
    // Rounds down to whole entries: 100 bytes give 3.
    return needed_length / processor_information_size;
}

std::optional<std::uint64_t> processor_core_count(std::span<const std::uint8_t> entries,
                                                  std::uint32_t returned_length) {
    constexpr std::uint32_t relation_processor_core = 0;
    // Bounded by both the buffer and the reported length, and rounded down, so the reads below
    // stay inside whole entries. A 96-byte buffer with 70 bytes returned gives 2.
    const std::size_t n = std::min<std::size_t>(entries.size(), returned_length) / processor_information_size;
    std::uint64_t cores = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The relationship follows the 8-byte processor mask.
        if (le32(entries, i * processor_information_size + 8) == relation_processor_core) ++cores;
    }
    // Zero matches means the count is unknown, not that there are no cores.
    if (cores == 0) return std::nullopt;
    return cores;
}

std::optional<std::uint32_t> registry_dword(const RegistryValue& value) {
    // Guards the fixed four-byte reads below, whichever byte order applies.
    if (value.data.size() != 4) return std::nullopt;
    const auto& d = value.data;
    if (value.type == reg_dword) return le32(d, 0);
    if (value.type == reg_dword_big_endian) {
        return (std::uint32_t{d[0]} << 24) | (std::uint32_t{d[1]} << 16) | (std::uint32_t{d[2]} << 8) | d[3];
    }
    return std::nullopt;
}

std::optional<std::uint32_t> parse_current_build(std::string_view text) {
    // from_chars does not accept a leading plus sign, so it is dropped first; a lone "+" then
    // fails as empty.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // All characters are digits by now, so what this catches is overflow: 4294967296 is refused.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string product_name_for_build(std::string product_name, const std::optional<std::string>& current_build) {
    // Windows 11 still calls itself "Windows 10" in ProductName; only the build tells them apart.
    const auto build = current_build ? parse_current_build(*current_build) : std::nullopt;
    // A missing or unparsable build leaves the name as it is. Build 22000 is the first to be
    // renamed.
    if (build && *build > 21999) {
        if (const auto at = product_name.find("Windows 10"); at != std::string::npos) {
            product_name.replace(at, 10, "Windows 11");
        }
    }
    return product_name;
}

std::optional<std::string> os_build_text(const std::optional<std::string>& current_build,
                                         std::optional<std::uint32_t> ubr) {
    if (!current_build) return std::nullopt;
    // The build text is passed on without being parsed: "22631" stays as it is, and with revision
    // 5 becomes "22631.5".
    if (!ubr) return *current_build;
    return *current_build + "." + std::to_string(*ubr);
}

OsVersion os_version_from_registry(const RegistryValues& current_version) {
    const auto build = text_value(current_version, "CurrentBuild");
    std::optional<std::uint32_t> ubr;
    if (const auto it = current_version.find("UBR"); it != current_version.end()) ubr = registry_dword(it->second);
    OsVersion out;
    if (auto product = text_value(current_version, "ProductName")) {
        out.name = product_name_for_build(std::move(*product), build);
    }
    out.display_version = text_value(current_version, "DisplayVersion");
    out.build = os_build_text(build, ubr);
    return out;
}

std::optional<std::string> storage_descriptor_serial(std::span<const std::uint8_t> buffer, std::uint32_t returned) {
    const std::size_t end = std::min<std::size_t>(returned, buffer.size());
    // The descriptor must be at least 40 bytes long, which also covers the offset field read at
    // bytes 24 to 27.
    if (end < 40) return std::nullopt;
    const std::uint32_t offset = le32(buffer, 24);
    // Offset 0 means the device reports no serial; one at or past the end would make the subspan
    // below invalid.
    if (offset == 0 || offset >= end) return std::nullopt;
    auto serial = buffer.subspan(offset, end - offset);
    return trimmed_text_before_nul(serial);
}

std::optional<std::string> raw_smbios_system_uuid(std::span<const std::uint8_t> buffer, std::uint32_t returned) {
    if (buffer.size() < 8 || returned < 1 || returned > buffer.size()) return std::nullopt;
    // Held in 64 bits so that adding the 8-byte header below cannot wrap for a length near the
    // 32-bit limit.
    const std::uint64_t length = le32(buffer, 4);
    if (length < 4 || 8 + length > buffer.size()) return std::nullopt;
    return smbios_system_uuid(buffer.subspan(8, static_cast<std::size_t>(length)));
}

std::optional<std::string> first_active_adapter_address(std::span<const NetworkAdapter> adapters) {
    for (const NetworkAdapter& a : adapters) {
        // List order decides between several matches, and an adapter with an address of another
        // length is passed over rather than ending the search.
        if ((a.interface_type == 6 || a.interface_type == 71) && a.up && a.physical_address.size() == 6) {
            return format_hardware_address(a.physical_address);
        }
    }
    return std::nullopt;
}

std::optional<std::string> pci_id_from_matching_device_id(std::string_view matching_device_id) {
    if (matching_device_id.empty()) return std::nullopt;
    std::string id(matching_device_id);
    std::transform(id.begin(), id.end(), id.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (!id.starts_with("pci\\")) return std::nullopt;
    std::vector<std::string_view> pieces;
    std::string_view rest = std::string_view(id).substr(4);
    while (true) {
        const auto amp = rest.find('&');
        // With no further '&', amp is npos and substr takes the whole remainder as the last piece.
        pieces.push_back(rest.substr(0, amp));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    std::string out;
    bool any = false;
    // This list fixes the output order whatever the input order, and a missing part leaves no
    // empty field: pci\rev_a1&ven_10de gives 10de:a1.
    for (std::string_view prefix : {"ven_", "dev_", "subsys_", "rev_"}) {
        const auto it =
            std::find_if(pieces.begin(), pieces.end(), [&](std::string_view p) { return p.starts_with(prefix); });
        if (it == pieces.end()) continue;
        if (any) out += ':';
        out += it->substr(prefix.size());
        any = true;
    }
    if (!any) return std::nullopt;
    return out;
}

std::optional<std::uint32_t> adapter_memory_mb(const RegistryValues& values) {
    auto it = values.find("HardwareInformation.qwMemorySize");
    if (it == values.end()) it = values.find("HardwareInformation.MemorySize");
    if (it == values.end() || it->second.type > reg_qword) return std::nullopt;
    const auto& data = it->second.data;
    std::uint64_t bytes = 0;
    // The data length, not the registry type, picks the width, so binary values are read as well.
    if (data.size() >= 8) {
        bytes = le64(data, 0);
    } else if (data.size() >= 4) {
        bytes = le32(data, 0);
    } else {
        return std::nullopt;
    }
    // Shifting by 20 turns bytes into whole mebibytes, rounding down: 8589934592 gives 8192.
    // Larger results are capped at the 32-bit maximum instead of wrapping.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes >> 20, std::numeric_limits<std::uint32_t>::max()));
}

std::vector<DisplayAdapterInfo> display_adapters_from_class(std::span<const ClassSubkey> subkeys) {
    std::vector<DisplayAdapterInfo> out;
    for (const ClassSubkey& key : subkeys) {
        // "Properties" and similar siblings of the numbered adapter keys are not adapters.
        if (key.name.empty() ||
            !std::all_of(key.name.begin(), key.name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        if (!key.values) continue;
        auto description = text_value(*key.values, "DriverDesc");
        // Only the description is required; memory, driver version and PCI identifier may each
        // stay empty without dropping the adapter.
        if (!description) continue;
        DisplayAdapterInfo adapter;
        adapter.description = std::move(*description);
        adapter.memory_mb = adapter_memory_mb(*key.values);
        adapter.driver_version = text_value(*key.values, "DriverVersion");
        if (const auto id = text_value(*key.values, "MatchingDeviceId"))
            adapter.pci_id = pci_id_from_matching_device_id(*id);
        out.push_back(std::move(adapter));
    }
    return out;
}

}  // namespace platform::device::windows
