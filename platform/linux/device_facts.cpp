/*
 * Gathers facts about the machine and its system from text and binary files below a given root,
 * from environment lookups and from a few direct system calls. Most readers follow one path:
 * read_file or read_attribute fetches the content, a parser turns it into a value, and a missing
 * or malformed source leads to the next source or to an empty result instead of an error.
 * Directory scans go through sorted_entries, so "the first disk" does not depend on listing order.
 * The readers keep no state between calls and can run in any order.
 */
#include "platform/device_facts.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "platform/device_parsers.hpp"

#include "base/utf8.hpp"
#include "platform/device_windows_rules.hpp"

namespace platform::device {
namespace fs = std::filesystem;
namespace {

// The largest file any source needs (the PCI name database is about 1.5 MB).
constexpr std::size_t max_file_bytes = 8u << 20;

// The relative part must not start with a slash: joining an absolute path would drop the root and
// read the live system instead.
fs::path under(const fs::path& root, const fs::path& relative) { return root / relative; }

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string out;
    char buffer[8192];
    // sysfs reports a size of 4096 for every attribute, so read to the end instead of by size.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        // The last, short read sets the stream's fail state yet still delivers bytes, which is why
        // the loop also looks at gcount. The read after it delivers none and ends the loop.
        out.append(buffer, static_cast<std::size_t>(in.gcount()));
        // An oversized file counts as unreadable; a truncated text could be parsed into a wrong
        // value.
        if (out.size() > max_file_bytes) return std::nullopt;
    }
    // Reaching the end sets eof and fail but not bad, so only a real read error discards the
    // content.
    if (in.bad()) return std::nullopt;
    return out;
}

// A one-line attribute without its surrounding white space; none when missing or empty.
std::optional<std::string> read_attribute(const fs::path& path) {
    const auto text = read_file(path);
    if (!text) return std::nullopt;
    const std::string_view trimmed = base::utf8::trim_white_space(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// The span borrows the string's memory, so the string must outlive it.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Looks at the link itself, not its target, so a sysfs link such as "device" counts even where its
// target is absent from the tree under the root.
bool entry_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Directory entries sorted by name; empty when the folder cannot be listed.
std::vector<fs::path> sorted_entries(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    // The error-code forms keep a vanished or unreadable folder from throwing; entries collected
    // before a failure are kept.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

// Accepts digits only. The check comes before strtoull because that function also takes a sign,
// and "-1" would wrap round to the largest value.
std::optional<std::uint64_t> read_decimal(const fs::path& path) {
    const auto text = read_attribute(path);
    if (!text || text->empty() ||
        !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // strtoull sets errno on overflow but never clears it, so a stale ERANGE would reject a good
    // number.
    errno = 0;
    const unsigned long long v = std::strtoull(text->c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return v;
}

// Counts physical cores as the number of distinct sibling lists. With CPUs 0 to 3, where 0 and 2
// share a core and 1 and 3 share another, the four lists collapse to two entries. A single CPU
// without a usable list voids the whole count, because a partial one would be too low;
// read_cpu_facts then turns to cpuinfo.
std::optional<std::uint64_t> sysfs_core_count(const fs::path& root, const std::vector<std::uint32_t>& cpus) {
    const fs::path cpu_dir = under(root, "sys/devices/system/cpu");
    std::set<std::vector<std::uint32_t>> cores;
    for (std::uint32_t cpu : cpus) {
        const fs::path topology = cpu_dir / ("cpu" + std::to_string(cpu)) / "topology";
        // Newer kernels use the first name; the second is the older name for the same list.
        auto siblings = read_attribute(topology / "core_cpus_list");
        if (!siblings) siblings = read_attribute(topology / "thread_siblings_list");
        const auto members = siblings ? parse_cpu_list(*siblings) : std::nullopt;
        if (!members || members->empty()) return std::nullopt;
        cores.insert(*members);
    }
    if (cores.empty()) return std::nullopt;
    return cores.size();
}

// The logical CPUs, preferably those the kernel lists as online. The folder scan is a fallback for
// a missing or unparseable list, and it cannot tell online from offline CPUs.
std::vector<std::uint32_t> sysfs_cpus(const fs::path& root) {
    const fs::path cpu_dir = under(root, "sys/devices/system/cpu");
    if (const auto online = read_attribute(cpu_dir / "online")) {
        if (auto list = parse_cpu_list(*online)) return *list;
    }
    std::vector<std::uint32_t> out;
    for (const fs::path& entry : sorted_entries(cpu_dir)) {
        const std::string name = entry.filename().string();
        std::uint32_t number = 0;
        const char* digits = name.data() + 3;
        const char* end = name.data() + name.size();
        if (name.size() > 3 && name.starts_with("cpu")) {
            // Requiring the number to reach the end of the name keeps "cpu12" and drops neighbours
            // such as "cpufreq" and "cpuidle".
            const auto [stop, ec] = std::from_chars(digits, end, number);
            if (ec == std::errc{} && stop == end && std::isdigit(static_cast<unsigned char>(*digits)))
                out.push_back(number);
        }
    }
    // The entries came in text order, where cpu10 stands before cpu2, so the numbers are sorted
    // again.
    std::sort(out.begin(), out.end());
    return out;
}

// Accepts only the 36-character form with dashes in the four fixed places and returns it in upper
// case, so the same identifier compares equal however the source wrote it.
std::optional<std::string> normalised_product_uuid(std::string_view text) {
    std::string uuid(base::utf8::trim_white_space(text));
    if (uuid.size() != 36) return std::nullopt;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        char& c = uuid[i];
        const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
        // One comparison rejects both a missing dash and a dash in the wrong place.
        if (dash_place != (c == '-')) return std::nullopt;
        if (dash_place) continue;
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    }
    const auto only = [&](char d) {
        return std::all_of(uuid.begin(), uuid.end(), [d](char c) { return c == d || c == '-'; });
    };
    // Firmware without a real identifier reports all zeros or all ones, which many machines would
    // share. Testing for 'F' alone is enough, since the loop has already raised the letters.
    if (only('0') || only('F')) return std::nullopt;
    return uuid;
}

}  // namespace

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise, hence the
        // temporary copy.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

OsVersion read_os_version(const fs::path& root) {
    OsVersion out;
    // The file in etc takes precedence over the vendor's copy in usr/lib, which is read only when
    // the first cannot be.
    auto text = read_file(under(root, "etc/os-release"));
    if (!text) text = read_file(under(root, "usr/lib/os-release"));
    if (text) {
        const auto fields = parse_os_release(*text);
        // Returns the first key with a non-empty value, so PRETTY_NAME="" falls through to NAME.
        auto pick = [&](std::initializer_list<const char*> keys) -> std::optional<std::string> {
            for (const char* key : keys) {
                if (const auto it = fields.find(key); it != fields.end() && !it->second.empty()) return it->second;
            }
            return std::nullopt;
        };
        // An os-release without names describes plain "Linux", as the file's own defaults say.
        out.name = pick({"PRETTY_NAME", "NAME"}).value_or("Linux");
        out.display_version = pick({"VERSION_ID", "BUILD_ID"});
    } else {
        out.name = read_attribute(under(root, "proc/sys/kernel/ostype"));
    }
    // The build is the running kernel's release, whichever source supplied the name.
    out.build = read_attribute(under(root, "proc/sys/kernel/osrelease"));
    return out;
}

std::optional<std::string> read_locale(const EnvLookup& env) {
    // LC_ALL overrides LANG, as in POSIX. The first non-empty variable decides alone, whatever its
    // conversion yields.
    for (const char* name : {"LC_ALL", "LANG"}) {
        const auto value = env(name);
        if (value && !value->empty()) return locale_name_from_posix(*value);
    }
    return std::nullopt;
}

// Tries the TZ variable first, then the target of the localtime link, then the timezone file, in
// the order of how directly each one governs this process.
std::optional<std::string> read_time_zone(const fs::path& root, const EnvLookup& env) {
    if (auto tz = env("TZ"); tz && !tz->empty()) {
        std::string_view value = *tz;
        // POSIX allows a leading colon: ":Europe/Berlin" becomes "Europe/Berlin", and a colon
        // before an absolute path leaves a path for the branch below.
        if (value.starts_with(':')) value.remove_prefix(1);
        if (value.starts_with('/')) {
            if (auto zone = zone_name_from_zoneinfo_path(value)) return zone;
        } else if (!value.empty()) {
            return std::string(value);
        }
    }
    std::error_code ec;
    // Only the link's target names the zone. Where localtime is a plain copy of the zone data,
    // read_symlink fails and the text file is tried.
    const fs::path target = fs::read_symlink(under(root, "etc/localtime"), ec);
    if (!ec) {
        if (auto zone = zone_name_from_zoneinfo_path(target.string())) return zone;
    }
    return read_attribute(under(root, "etc/timezone"));
}

CpuFacts read_cpu_facts(const fs::path& root) {
    const auto cpuinfo_text = read_file(under(root, "proc/cpuinfo"));
    const CpuinfoSummary cpuinfo = cpuinfo_text ? parse_cpuinfo(*cpuinfo_text) : CpuinfoSummary{};
    CpuFacts out;
    out.name = cpuinfo.model_name;
    const auto cpus = sysfs_cpus(root);
    if (!cpus.empty()) {
        out.threads = cpus.size();
    } else if (cpuinfo.processors > 0) {
        out.threads = cpuinfo.processors;
    }
    // Counting by topology needs the CPU list; without it, or when any CPU lacks topology data,
    // the cpuinfo figure is used.
    out.cores = cpus.empty() ? std::nullopt : sysfs_core_count(root, cpus);
    if (!out.cores) out.cores = cpuinfo.physical_cores;
    return out;
}

std::optional<std::uint64_t> read_ram_total_bytes(const fs::path& root) {
    const auto text = read_file(under(root, "proc/meminfo"));
    if (!text) return std::nullopt;
    return parse_meminfo_total_bytes(*text);
}

std::optional<fs::path> running_program_folder() {
    std::error_code ec;
    // Reads the live process, independent of any root. If the program file was deleted, the kernel
    // adds a suffix to the last path component only, so the parent folder still comes out right.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

std::optional<std::uint64_t> read_disk_free_bytes(const fs::path& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
    // f_bavail, not f_bfree: the space left to an unprivileged user, as quotas and reserves allow.
    const std::uint64_t blocks = st.f_bavail;
    // Block counts are in units of f_frsize; f_bsize stands in where the file system leaves that
    // at zero.
    const std::uint64_t size = st.f_frsize ? st.f_frsize : st.f_bsize;
    // Dividing first detects overflow without causing it, and the result is capped at the largest
    // value. The size test guards the division.
    if (size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / size)
        return std::numeric_limits<std::uint64_t>::max();
    return blocks * size;
}

// Serial of the first fixed physical drive in name order. For that drive the sources are tried
// from direct to indirect: sysfs attributes, the SCSI serial page, then udev's record. Later
// drives are not consulted, so the answer does not jump to another disk when the first one has no
// serial.
std::optional<std::string> read_disk_serial(const fs::path& root) {
    for (const fs::path& disk : sorted_entries(under(root, "sys/block"))) {
        // Loop, RAM, zram, device-mapper and md devices have no backing device; removable media
        // and optical drives are not the machine's own disk.
        if (!entry_exists(disk / "device") || read_attribute(disk / "removable") == "1") continue;
        // NVMe drives expose the serial below "device", virtio disks on the block device itself.
        for (const fs::path& file : {disk / "device" / "serial", disk / "serial"}) {
            if (auto serial = read_attribute(file)) return serial;
        }
        // This page is binary with a header, so it is read raw instead of as a trimmed attribute.
        if (const auto page = read_file(disk / "device" / "vpd_pg80")) {
            if (auto serial = serial_from_vpd_page80(as_bytes(*page))) return serial;
        }
        if (const auto dev = read_attribute(disk / "dev")) {
            // udev names block device records by "b" and the device number: a dev value of "8:0"
            // leads to the file "b8:0".
            if (const auto record = read_file(under(root, "run/udev/data") / ("b" + *dev))) {
                // The short form holds the serial alone; ID_SERIAL usually has the model in front
                // and serves only as a fallback.
                for (const char* key : {"ID_SERIAL_SHORT", "ID_SERIAL"}) {
                    if (auto serial = udev_property(*record, key)) {
                        const std::string_view trimmed = base::utf8::trim_white_space(*serial);
                        if (!trimmed.empty()) return std::string(trimmed);
                    }
                }
            }
        }
        return std::nullopt;  // the first physical drive decides, even without a serial
    }
    return std::nullopt;
}

std::optional<std::string> read_system_uuid(const fs::path& root) {
    // The raw firmware table comes first, and the kernel's decoded attribute is the fallback when
    // the table is unreadable or yields nothing. Both are normally readable by root only, so an
    // ordinary user often gets no result.
    if (const auto table = read_file(under(root, "sys/firmware/dmi/tables/DMI"))) {
        if (auto uuid = smbios_system_uuid(as_bytes(*table))) return uuid;
    }
    if (const auto text = read_file(under(root, "sys/class/dmi/id/product_uuid")))
        return normalised_product_uuid(*text);
    return std::nullopt;
}

// Builds an adapter list from sysfs, puts it in interface order and leaves the choice to the
// shared Windows rules, so the selection logic lives in one place.
std::optional<std::string> read_mac_address(const fs::path& root) {
    struct Candidate {
        std::uint64_t index;
        windows::NetworkAdapter adapter;
    };
    std::vector<Candidate> candidates;
    for (const fs::path& dev : sorted_entries(under(root, "sys/class/net"))) {
        windows::NetworkAdapter adapter;
        // Only hardware with an Ethernet framing counts: bridges, tunnels, veth pairs and the
        // loopback have no backing device (or another link type).
        if (read_attribute(dev / "type") == "1" && entry_exists(dev / "device")) {
            // Wireless hardware gets 71 and other hardware 6; an interface that fails the test
            // above keeps the structure's default type and stays in the list.
            adapter.interface_type = entry_exists(dev / "wireless") || entry_exists(dev / "phy80211") ? 71 : 6;
        }
        adapter.up = read_attribute(dev / "operstate") == "up";
        if (const auto address = read_attribute(dev / "address")) {
            // An address that cannot be parsed becomes an empty one instead of dropping the
            // adapter.
            adapter.physical_address = parse_hardware_address(*address).value_or(std::vector<std::uint8_t>{});
        }
        // An interface without a readable index sorts last, and the stable sort keeps such entries
        // in name order.
        candidates.push_back(
            {read_decimal(dev / "ifindex").value_or(std::numeric_limits<std::uint64_t>::max()), adapter});
    }
    // The kernel's interface order, the counterpart of the system's adapter list.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.index < b.index; });
    std::vector<windows::NetworkAdapter> adapters;
    for (auto& c : candidates) adapters.push_back(std::move(c.adapter));
    return windows::first_active_adapter_address(adapters);
}

// Describes each PCI display device in the order of its bus address. Only the class, vendor and
// device numbers are required; every other detail is filled in where its source exists.
std::vector<DisplayAdapterInfo> read_display_adapters(const fs::path& root) {
    std::vector<DisplayAdapterInfo> out;
    std::optional<std::string> database;
    // The name database is large, so it is read only once a display device turns up, and the flag
    // stops a failed search from being repeated for each further adapter.
    bool database_tried = false;
    for (const fs::path& dev : sorted_entries(under(root, "sys/bus/pci/devices"))) {
        const auto cls = read_attribute(dev / "class");
        const auto class_code = cls ? parse_sysfs_hex(*cls) : std::nullopt;
        // The class value holds base class, subclass and interface in one byte each. Shifting by
        // 16 leaves the base class, so 0x030000 and 0x030200 both pass as display devices.
        if (!class_code || (*class_code >> 16) != 0x03) continue;
        const auto hex = [&](const char* name) {
            const auto text = read_attribute(dev / name);
            return text ? parse_sysfs_hex(*text) : std::nullopt;
        };
        const auto vendor = hex("vendor");
        const auto device = hex("device");
        // The range check must precede the casts below, which would silently cut a larger value
        // down to 16 bits.
        if (!vendor || !device || *vendor > 0xFFFF || *device > 0xFFFF) continue;
        PciIds ids{static_cast<std::uint16_t>(*vendor), static_cast<std::uint16_t>(*device), std::nullopt, std::nullopt,
                   std::nullopt};
        const auto sub_vendor = hex("subsystem_vendor");
        const auto sub_device = hex("subsystem_device");
        // The subsystem numbers are meaningful only as a pair, so both are set or neither.
        if (sub_vendor && sub_device && *sub_vendor <= 0xFFFF && *sub_device <= 0xFFFF) {
            ids.subsystem_vendor = static_cast<std::uint16_t>(*sub_vendor);
            ids.subsystem_device = static_cast<std::uint16_t>(*sub_device);
        }
        if (const auto rev = hex("revision"); rev && *rev <= 0xFF) ids.revision = static_cast<std::uint8_t>(*rev);

        if (!database_tried) {
            database_tried = true;
            for (const char* place : {"usr/share/misc/pci.ids", "usr/share/hwdata/pci.ids", "usr/share/pci.ids"}) {
                if ((database = read_file(under(root, place)))) break;
            }
        }
        DisplayAdapterInfo adapter;
        const auto names = database ? lookup_pci_names(*database, ids.vendor, ids.device) : std::nullopt;
        const std::string id_pair = pci_id_text({ids.vendor, ids.device, std::nullopt, std::nullopt, std::nullopt});
        if (names) {
            // A known vendor with an unknown device still gives a useful text: the vendor's name
            // followed by the identifier pair.
            adapter.description = names->vendor + " " + names->device.value_or(id_pair);
        } else {
            // Without the name database the identifiers are the only description there is.
            adapter.description = id_pair;
        }
        adapter.pci_id = pci_id_text(ids);
        // The driver's module version, where the module declares one (vendor drivers do).
        if (const auto uevent = read_file(dev / "uevent")) {
            std::string_view rest = *uevent;
            while (!rest.empty()) {
                const auto nl = rest.find('\n');
                // Without a final newline, nl is npos and substr takes the whole rest; the npos
                // check at the end of the loop then stops it.
                const std::string_view line = rest.substr(0, nl);
                const std::string_view driver = line.starts_with("DRIVER=") ? line.substr(7) : std::string_view{};
                // The name becomes a path component: nothing that could leave sys/module.
                if (!driver.empty() && driver != "." && driver != ".." && driver.find('/') == std::string_view::npos) {
                    // A driver without a version file leaves this empty. The search ends with the
                    // first usable DRIVER line either way.
                    adapter.driver_version =
                        read_attribute(under(root, "sys/module") / std::string(driver) / "version");
                    break;
                }
                if (nl == std::string_view::npos) break;
                rest.remove_prefix(nl + 1);
            }
        }
        if (const auto vram = read_decimal(dev / "mem_info_vram_total")) {
            // The attribute is in bytes, and shifting by 20 gives mebibytes: 8589934592 becomes
            // 8192. The cap comes before the cast so that a huge value cannot wrap.
            adapter.memory_mb = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(*vram >> 20, std::numeric_limits<std::uint32_t>::max()));
        }
        out.push_back(std::move(adapter));
    }
    return out;
}

}  // namespace platform::device
