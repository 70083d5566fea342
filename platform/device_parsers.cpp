/*
 * Turns the contents of system files and firmware tables into plain values; the callers supply the
 * bytes, and nothing is read from disk here. The text parsers share three helpers, which trim,
 * split into lines and read whole numbers, while the binary ones check lengths before they index.
 * Input that cannot be used gives none or is skipped, depending on the parser. No state is kept
 * between calls, so the functions can be used in any order.
 */
#include "platform/device_parsers.hpp"

#include "base/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <utility>

namespace platform::device {
namespace {

std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Lines come without their newline, and a newline at the very end adds no empty last line. The
// callback cannot stop the walk, so callers that want only the first match keep a flag or test
// their result.
template <class F>
void for_each_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        const auto nl = text.find('\n');
        f(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

template <class T>
std::optional<T> parse_unsigned(std::string_view s, int base = 10) {
    T value{};
    if (s.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // The number must fill the whole text: "12x" gives none, and so does a value too large for T.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string utf8_with_replacement(std::span<const std::uint8_t> bytes) {
    return base::utf8::to_lossy_by_sequence(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::map<std::string, std::string> parse_os_release(std::string_view text) {
    std::map<std::string, std::string> out;
    for_each_line(text, [&](std::string_view line) {
        line = trim_ascii(line);
        if (line.empty() || line.front() == '#') return;
        const auto eq = line.find('=');
        if (eq == 0 || eq == std::string_view::npos) return;
        const std::string key(line.substr(0, eq));
        // A key with any other character, such as a space before the equals sign, drops the line.
        if (!std::all_of(key.begin(), key.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; })) {
            return;
        }
        std::string_view raw = line.substr(eq + 1);
        std::string value;
        if (!raw.empty() && raw.front() == '"') {
            for (std::size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
                // Inside double quotes a backslash is removed only before a quote, a backslash, a
                // dollar sign or a backtick; before anything else it stays in the value. A missing
                // closing quote ends the value at the end of the line.
                if (raw[i] == '\\' && i + 1 < raw.size() &&
                    std::string_view("\"\\$`").find(raw[i + 1]) != std::string_view::npos) {
                    ++i;
                }
                value += raw[i];
            }
        } else if (!raw.empty() && raw.front() == '\'') {
            const auto close = raw.find('\'', 1);
            // Single quotes have no escapes. For 'abc' the closing quote is at index 4, so three
            // characters are taken; without a closing quote the rest of the line is.
            value = std::string(raw.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        } else {
            value = std::string(raw);
        }
        // When a key appears twice, the later line wins.
        out[key] = std::move(value);
    });
    return out;
}

CpuinfoSummary parse_cpuinfo(std::string_view text) {
    CpuinfoSummary out;
    std::set<std::pair<std::string, std::string>> cores;  // (physical id, core id)
    std::map<std::string, std::uint64_t> cores_per_package;
    std::optional<std::uint64_t> cores_without_package;
    std::optional<std::string> package;
    std::optional<std::string> core;
    bool cores_complete = true;  // every processor entry named its package and core
    // Closes one processor entry. Forgetting both ids afterwards keeps an entry that lacks them
    // from inheriting those of the entry before.
    auto flush = [&] {
        if (package && core) {
            cores.emplace(*package, *core);
        } else {
            cores_complete = false;
        }
        package.reset();
        core.reset();
    };
    for_each_line(text, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view key = trim_ascii(line.substr(0, colon));
        const std::string_view value = trim_ascii(line.substr(colon + 1));
        if (key == "processor") {
            // A new processor line ends the previous entry, so the first one has nothing to close
            // and the last one is closed after the loop.
            if (out.processors > 0) flush();
            ++out.processors;
        } else if (key == "model name" && !out.model_name) {
            out.model_name = std::string(value);
        } else if (key == "physical id") {
            package = std::string(value);
        } else if (key == "core id") {
            core = std::string(value);
        } else if (key == "cpu cores") {
            if (const auto n = parse_unsigned<std::uint64_t>(value)) {
                if (package) {
                    // Each logical processor repeats its package's count, so the value is
                    // overwritten, not added. The package is known here only if its "physical id"
                    // line came earlier in the same entry.
                    cores_per_package[*package] = *n;
                } else {
                    cores_without_package = *n;
                }
            }
        }
    });
    if (out.processors > 0) flush();
    // Distinct pairs are counted because core ids can repeat between packages and hardware threads
    // share one: two packages of four cores with two threads each list 16 processors but 8 pairs.
    // One entry without both ids makes the set incomplete, and the "cpu cores" counts are used
    // instead, here 4 + 4.
    if (out.processors > 0 && cores_complete && !cores.empty()) {
        out.physical_cores = cores.size();
    } else if (!cores_per_package.empty()) {
        std::uint64_t sum = 0;
        for (const auto& [_, n] : cores_per_package) sum += n;
        out.physical_cores = sum;
    } else if (cores_without_package) {
        out.physical_cores = cores_without_package;
    }
    // A count of zero is reported as unknown.
    if (out.physical_cores == 0u) out.physical_cores.reset();
    return out;
}

// "0-3,8" gives 0, 1, 2, 3, 8. Empty text is a valid empty list, while one bad piece, such as the
// empty one after a trailing comma, makes the whole list none.
std::optional<std::vector<std::uint32_t>> parse_cpu_list(std::string_view text) {
    text = trim_ascii(text);
    std::vector<std::uint32_t> out;
    if (text.empty()) return out;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        const auto dash = piece.find('-');
        const auto first = parse_unsigned<std::uint32_t>(piece.substr(0, dash));
        const auto last =
            dash == std::string_view::npos ? first : parse_unsigned<std::uint32_t>(piece.substr(dash + 1));
        // A range wider than any machine has is a malformed list, not a reason to allocate.
        if (!first || !last || *last < *first || *last - *first > (1u << 20)) return std::nullopt;
        // The end is tested after the push, not in the loop condition, because a range ending at
        // the largest 32-bit value would wrap round and never stop.
        for (std::uint32_t c = *first;; ++c) {
            out.push_back(c);
            if (c == *last) break;
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

std::optional<std::uint64_t> parse_meminfo_total_bytes(std::string_view text) {
    std::optional<std::uint64_t> out;
    for_each_line(text, [&](std::string_view line) {
        // The first usable line counts; one that does not parse leaves the result empty, so a
        // later one can still fill it.
        if (out || !line.starts_with("MemTotal:")) return;
        std::string_view rest = trim_ascii(line.substr(9));
        const auto space = rest.find(' ');
        const auto n = parse_unsigned<std::uint64_t>(rest.substr(0, space));
        if (!n) return;
        const std::string_view unit = space == std::string_view::npos ? "" : trim_ascii(rest.substr(space));
        if (unit == "kB") {
            // A product that would overflow is dropped. "2048 kB" gives 2097152 bytes.
            if (*n > UINT64_MAX / 1024) return;
            out = *n * 1024;
        } else if (unit.empty()) {
            out = *n;
        }
    });
    return out;
}

std::optional<std::string> locale_name_from_posix(std::string_view value) {
    value = trim_ascii(value);
    // Cuts the encoding and the modifier, so "de_DE.UTF-8" becomes "de-DE", and "C.UTF-8" is
    // recognised below as the plain C locale.
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
    std::string out(value);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

std::optional<std::string> zone_name_from_zoneinfo_path(std::string_view path) {
    constexpr std::string_view marker = "zoneinfo/";
    // The last occurrence is used, so folders in front of the database do not matter:
    // "/usr/share/zoneinfo/posix/Europe/Berlin" gives "Europe/Berlin".
    const auto at = path.rfind(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view name = trim_ascii(path.substr(at + marker.size()));
    // The leap-second and POSIX variants of the database hold the same zones under a prefix.
    for (std::string_view prefix : {"posix/", "right/"}) {
        if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    }
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

std::optional<std::string> trimmed_text_before_nul(std::span<const std::uint8_t> bytes) {
    // Cut before decoding, so bytes after the terminator cannot end up in the text. Without a NUL
    // all bytes are used.
    const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    const std::string text = utf8_with_replacement(bytes.first(static_cast<std::size_t>(nul - bytes.begin())));
    const std::string_view trimmed = base::utf8::trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> serial_from_vpd_page80(std::span<const std::uint8_t> page) {
    if (page.size() < 4 || page[1] != 0x80) return std::nullopt;
    const std::size_t length = (std::size_t{page[2]} << 8) | page[3];
    // The header's length is big-endian and may claim more than was read. A length of 20 in a page
    // of 12 bytes yields the 8 bytes that are there.
    auto serial = page.subspan(4, std::min(length, page.size() - 4));
    return trimmed_text_before_nul(serial);
}

std::optional<std::string> udev_property(std::string_view record, std::string_view key) {
    std::optional<std::string> out;
    for_each_line(record, [&](std::string_view line) {
        if (out || !line.starts_with("E:")) return;
        line.remove_prefix(2);
        // The equals sign must follow the key directly, so ID_SERIAL does not match
        // ID_SERIAL_SHORT. The size test comes first and keeps the index in range.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            out = std::string(line.substr(key.size() + 1));
        }
    });
    return out;
}

std::optional<std::string> smbios_system_uuid(std::span<const std::uint8_t> table) {
    std::size_t at = 0;
    // Four bytes are the structure header: type, length and a two-byte handle. The offset stays
    // within the table, so the unsigned subtraction cannot wrap.
    while (table.size() - at >= 4) {
        const std::uint8_t type = table[at];
        const std::uint8_t length = table[at + 1];
        if (length < 4) return std::nullopt;
        // Type 1 is the system information structure, with its UUID in bytes 8 to 23. A shorter
        // one has no complete UUID and is skipped like any other type.
        if (type == 1 && length >= 24) {
            if (at + 24 > table.size()) return std::nullopt;
            const auto uuid = table.subspan(at + 8, 16);
            const auto all = [&](std::uint8_t b) {
                return std::all_of(uuid.begin(), uuid.end(), [b](auto x) { return x == b; });
            };
            // All zeros or all ones mean that no UUID is set, so neither may pass for an
            // identifier.
            if (all(0x00) || all(0xFF)) return std::nullopt;
            // The first three groups are stored little-endian (SMBIOS 2.6 and later).
            return fmt::format(
                "{:02X}{:02X}{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-"
                "{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}",
                uuid[3], uuid[2], uuid[1], uuid[0], uuid[5], uuid[4], uuid[7], uuid[6], uuid[8], uuid[9], uuid[10],
                uuid[11], uuid[12], uuid[13], uuid[14], uuid[15]);
        }
        // Type 127 marks the end of the table.
        if (type == 127) return std::nullopt;
        // Skip the formatted part, then the string set up to and including its double zero.
        std::size_t next = at + length;
        while (next + 1 < table.size() && !(table[next] == 0 && table[next + 1] == 0)) ++next;
        // No double zero was found, so the table is cut short. Going on would move the offset past
        // the end and make the loop's subtraction wrap.
        if (next + 1 >= table.size()) return std::nullopt;
        at = next + 2;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> parse_hardware_address(std::string_view text) {
    text = trim_ascii(text);
    std::vector<std::uint8_t> out;
    while (true) {
        const auto colon = text.find(':');
        const std::string_view part = text.substr(0, colon);
        // Exactly two hex digits for each byte; the length test rejects "a" and "00a", which the
        // number parser alone would accept.
        const auto byte = part.size() == 2 ? parse_unsigned<std::uint8_t>(part, 16) : std::nullopt;
        if (!byte) return std::nullopt;
        out.push_back(*byte);
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    // Longer hardware addresses, such as the 20 bytes of InfiniBand, parse correctly up to here
    // but are refused.
    if (out.size() != 6) return std::nullopt;
    return out;
}

std::string format_hardware_address(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ':';
        out += fmt::format("{:02X}", bytes[i]);
    }
    return out;
}

std::optional<std::uint32_t> parse_sysfs_hex(std::string_view text) {
    text = trim_ascii(text);
    // from_chars does not accept a 0x prefix, so it is removed first. "0x8086" and "8086" both
    // give 32902.
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    return parse_unsigned<std::uint32_t>(text, 16);
}

std::string pci_id_text(const PciIds& ids) {
    std::string out = fmt::format("{:04x}:{:04x}", ids.vendor, ids.device);
    // Windows names the subsystem as device then vendor; the same order keeps both builds alike.
    if (ids.subsystem_vendor && ids.subsystem_device) {
        // Subsystem device 0x0001 with vendor 0xabcd adds ":0001abcd". If either is missing the
        // part is left out, and the revision follows the device directly.
        out += fmt::format(":{:04x}{:04x}", *ids.subsystem_device, *ids.subsystem_vendor);
    }
    if (ids.revision) out += fmt::format(":{:02x}", *ids.revision);
    return out;
}

std::optional<PciNames> lookup_pci_names(std::string_view database, std::uint16_t vendor, std::uint16_t device) {
    const std::string vendor_hex = fmt::format("{:04x}", vendor);
    const std::string device_hex = fmt::format("{:04x}", device);
    // Only the first argument is lowered, so the second must already be lower case, as both
    // formatted ids are.
    auto lower_equal = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == y;
               });
    };
    std::optional<PciNames> out;
    bool done = false;
    for_each_line(database, [&](std::string_view line) {
        if (done || line.empty() || line.front() == '#') return;
        if (line.front() != '\t') {
            // Unindented lines start a vendor. Once ours is found the next one ends the search, so
            // a device id listed under another vendor cannot match.
            if (out || line.starts_with("C ")) {
                done = true;  // past our vendor, or into the device-class section
                return;
            }
            if (line.size() > 6 && lower_equal(line.substr(0, 4), vendor_hex) && line.substr(4, 2) == "  ") {
                out = PciNames{std::string(trim_ascii(line.substr(6))), std::nullopt};
            }
            return;
        }
        // Device lines have one tab, subsystem lines two. The shortest usable line is 8
        // characters: the tab, four digits, two spaces and one character of name. A vendor whose
        // device is not listed is still returned, without a device name.
        if (!out || out->device || line.size() < 8 || line[1] == '\t') return;
        if (lower_equal(line.substr(1, 4), device_hex) && line.substr(5, 2) == "  ") {
            out->device = std::string(trim_ascii(line.substr(7)));
        }
    });
    return out;
}

}  // namespace platform::device
