/*
 * Feeds the device parsers hand-written text and byte blocks and checks both what they accept and
 * what they refuse. Nearly all input is built in memory; one processor listing is read from a
 * fixture file under the source tree. Input that cannot be read is expected to give an empty
 * optional rather than a zero or an empty string, though an empty processor list is a valid
 * result. The SMBIOS tests share two builders: one makes a type 1 structure, the other wraps a
 * structure between a BIOS structure and the end marker, so the parser has to walk to reach it.
 */
#include "platform/device_parsers.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace platform::device {
namespace {

// Binary mode keeps the line ends as stored. A file that cannot be opened gives an empty string,
// so the failure shows up in the expectations of the calling test.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(TOVIK_SOURCE_DIR) + "/tests/platform/device_fixtures/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes ints so that character literals and values up to 0xFF can stand in one list; each is cut
// to its low 8 bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

TEST(DeviceUtf8, invalid_sequences_become_replacement_characters) {
    // 0xFF can never occur in UTF-8, so that single byte is replaced and reading goes on with the
    // '1' after it.
    EXPECT_EQ(utf8_with_replacement(bytes({'W', 'D', 0xFF, '1'})), "WD\uFFFD1");
    // The two leftover bytes of the cut character give one mark together, not one each.
    EXPECT_EQ(utf8_with_replacement(bytes({0xC3, 0xA9, 0xE2, 0x82})), "\u00E9\uFFFD");  // cut 3-byte char
    // These three bytes would decode to U+D800; again one mark stands for the whole sequence.
    EXPECT_EQ(utf8_with_replacement(bytes({0xED, 0xA0, 0x80})), "\uFFFD");              // surrogate
    EXPECT_EQ(utf8_with_replacement(bytes({0xC0, 0xAF})), "\uFFFD");                    // overlong '/'
}

TEST(DeviceOsRelease, reads_quoted_unquoted_and_escaped_values) {
    const auto fields = parse_os_release(
        "# comment\n"
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "NAME='Fedora Linux'\n"
        "VERSION_ID=12\n"
        "  BUILD_ID = rolling\n"
        "VARIANT=\"say \\\"hi\\\" \\\\ \\$x\"\n"
        "=orphan\n"
        "not a pair\n");
    EXPECT_EQ(fields.at("PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(fields.at("NAME"), "Fedora Linux");
    EXPECT_EQ(fields.at("VERSION_ID"), "12");
    // Inside double quotes the backslash is dropped before a quote, a backslash and a dollar sign.
    EXPECT_EQ(fields.at("VARIANT"), "say \"hi\" \\ $x");
    EXPECT_FALSE(fields.contains("BUILD_ID ")) << "a key with spaces is not a key";
    // Of the eight lines four are kept. The exact size also catches an entry the lookups above
    // would miss, such as BUILD_ID under another spelling or an empty key from "=orphan".
    EXPECT_EQ(fields.size(), 4u);
}

TEST(DeviceCpuinfo, two_packages_with_smt_count_distinct_cores) {
    // Two sockets of 4 cores with 2 threads each; core ids repeat across sockets.
    const auto summary = parse_cpuinfo(fixture("cpuinfo-2x4-smt.txt"));
    EXPECT_EQ(summary.model_name, "Intel(R) Xeon(R) CPU E5-2609 v2 @ 2.50GHz");
    EXPECT_EQ(summary.processors, 16u);
    // Cores are distinct pairs of package and core id: 2 x 4 = 8. Counting core ids alone would
    // give 4, counting processors 16.
    EXPECT_EQ(summary.physical_cores, 8u);
}

TEST(DeviceCpuinfo, falls_back_to_cpu_cores_and_leaves_unknown_counts_absent) {
    // Entries without core ids (some hypervisors) but with a per-package core count.
    const auto counted = parse_cpuinfo(
        "processor\t: 0\nphysical id\t: 0\ncpu cores\t: 6\n\n"
        "processor\t: 1\nphysical id\t: 0\ncpu cores\t: 6\n\n"
        "processor\t: 2\nphysical id\t: 1\ncpu cores\t: 6\n");
    EXPECT_EQ(counted.processors, 3u);
    // The per-package count is added once for each distinct physical id: packages 0 and 1 give 6 +
    // 6 = 12. Adding it for each of the three entries would give 18.
    EXPECT_EQ(counted.physical_cores, 12u);

    // An ARM board lists processors and no topology at all.
    const auto arm = parse_cpuinfo("processor\t: 0\nBogoMIPS\t: 108.00\n\nprocessor\t: 1\nBogoMIPS\t: 108.00\n");
    EXPECT_EQ(arm.processors, 2u);
    // Missing facts stay absent, so a caller can tell "unknown" from an empty name or zero cores.
    EXPECT_FALSE(arm.model_name);
    EXPECT_FALSE(arm.physical_cores);
}

TEST(DeviceCpuList, parses_ranges_and_refuses_malformed_lists) {
    // Both ends of a range belong to it, and the trailing newline found in sysfs files is
    // accepted.
    EXPECT_EQ(parse_cpu_list("0-3,8,10-11\n"), (std::vector<std::uint32_t>{0, 1, 2, 3, 8, 10, 11}));
    // Empty text is a valid list without members, unlike the malformed texts below, which give no
    // list at all.
    EXPECT_EQ(parse_cpu_list(""), std::vector<std::uint32_t>{});
    // The last text is well formed, but it would expand to 4294967296 numbers, so it is refused as
    // well.
    for (const char* bad : {"3-1", "0-", "a", "0,,1", "0-4294967295"}) EXPECT_FALSE(parse_cpu_list(bad)) << bad;
}

TEST(DeviceMeminfo, total_is_converted_from_kibibytes) {
    // The line is found by its key and not by its position. The product, 16709943296, does not fit
    // in 32 bits, hence the 64-bit literal.
    EXPECT_EQ(parse_meminfo_total_bytes("MemFree: 1 kB\nMemTotal:       16318304 kB\n"), 16318304ull * 1024);
    EXPECT_FALSE(parse_meminfo_total_bytes("MemFree: 1 kB\n"));
    // Twenty nines exceed the 64-bit range; the result must be none, not a wrapped number.
    EXPECT_FALSE(parse_meminfo_total_bytes("MemTotal: 99999999999999999999 kB\n"));
}

TEST(DeviceLocale, posix_values_become_locale_names) {
    // The underscore becomes a hyphen, and the encoding after '.' or the modifier after '@' is
    // dropped.
    EXPECT_EQ(locale_name_from_posix("pt_BR.UTF-8"), "pt-BR");
    EXPECT_EQ(locale_name_from_posix("de_DE@euro"), "de-DE");
    EXPECT_EQ(locale_name_from_posix("ja"), "ja");
    // C and POSIX name no language, with or without an encoding. ".UTF-8" has nothing left once
    // the encoding is cut off.
    for (const char* none : {"C", "C.UTF-8", "POSIX", "", ".UTF-8"}) EXPECT_FALSE(locale_name_from_posix(none)) << none;
}

TEST(DeviceTimeZone, zone_names_come_from_zoneinfo_paths) {
    EXPECT_EQ(zone_name_from_zoneinfo_path("/usr/share/zoneinfo/America/Sao_Paulo"), "America/Sao_Paulo");
    // A relative link target works too, and the "posix/" folder is not part of the zone name.
    EXPECT_EQ(zone_name_from_zoneinfo_path("../usr/share/zoneinfo/posix/Europe/Paris"), "Europe/Paris");
    EXPECT_EQ(zone_name_from_zoneinfo_path("/usr/share/zoneinfo/UTC"), "UTC");
    EXPECT_FALSE(zone_name_from_zoneinfo_path("/etc/zone"));
    // The folder itself leaves an empty name, which counts as none.
    EXPECT_FALSE(zone_name_from_zoneinfo_path("/usr/share/zoneinfo/"));
}

TEST(DeviceVpd, unit_serial_page_gives_the_trimmed_serial) {
    // Byte 1 is the page code and byte 3 the length: 12 covers two spaces, the eight characters of
    // the serial and two more spaces.
    EXPECT_EQ(
        serial_from_vpd_page80(bytes({0, 0x80, 0, 12, ' ', ' ', 'W', 'D', '-', 'A', 'B', 'C', '1', '2', ' ', ' '})),
        "WD-ABC12");
    // The length field rules, even when more bytes follow.
    EXPECT_EQ(serial_from_vpd_page80(bytes({0, 0x80, 0, 2, 'S', 'N', 'X', 'Y'})), "SN");
    EXPECT_FALSE(serial_from_vpd_page80(bytes({0, 0x83, 0, 2, 'S', 'N'}))) << "another page";
    EXPECT_FALSE(serial_from_vpd_page80(bytes({0, 0x80, 0, 3, ' ', ' ', ' '})));
    // Two bytes end before the length field, so there is nothing to read.
    EXPECT_FALSE(serial_from_vpd_page80(bytes({0, 0x80})));
}

TEST(DeviceUdev, property_lines_are_matched_by_whole_key) {
    const std::string record = "S:disk/by-id/x\nE:ID_SERIAL=Samsung_SSD_S4EWNX0N\nE:ID_SERIAL_SHORT=S4EWNX0N\n";
    // ID_SERIAL is a prefix of ID_SERIAL_SHORT and stands before it in the record, so a match by
    // prefix would give the wrong value for one of the two.
    EXPECT_EQ(udev_property(record, "ID_SERIAL_SHORT"), "S4EWNX0N");
    EXPECT_EQ(udev_property(record, "ID_SERIAL"), "Samsung_SSD_S4EWNX0N");
    EXPECT_FALSE(udev_property(record, "ID_SER"));
}

// A type 0 (BIOS) structure with two strings, then the structure under test, then the end marker.
std::vector<std::uint8_t> smbios_table(std::vector<std::uint8_t> structure) {
    // Byte 1 gives the length of the fixed part, 0x18 = 24, and exactly 24 bytes are listed. The
    // strings must start right after them, or the walk would look for the string set in the wrong
    // place.
    auto t = bytes({0, 0x18, 0, 0, 1, 2, 0, 0xE0, 3, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (char c : std::string("Vendor")) t.push_back(static_cast<std::uint8_t>(c));
    t.push_back(0);
    for (char c : std::string("1.0")) t.push_back(static_cast<std::uint8_t>(c));
    t.push_back(0);
    // The second zero after "1.0" closes the string set; the next structure begins behind it.
    t.push_back(0);
    t.insert(t.end(), structure.begin(), structure.end());
    const auto end = bytes({127, 4, 0, 0, 0, 0});
    t.insert(t.end(), end.begin(), end.end());
    return t;
}

// The UUID starts at offset 8. The resize pads or cuts the fixed part so that its real size agrees
// with the length byte: by default 8 + 16 bytes and 3 of padding make 27.
std::vector<std::uint8_t> system_structure(std::vector<std::uint8_t> uuid, std::uint8_t length = 27) {
    auto s = bytes({1, length, 1, 0, 1, 2, 3, 4});
    s.insert(s.end(), uuid.begin(), uuid.end());
    s.resize(length, 0);
    s.push_back(0);
    s.push_back(0);  // no strings: the set is just the double zero
    return s;
}

TEST(DeviceSmbios, system_uuid_uses_the_mixed_endian_layout) {
    const auto uuid =
        bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
    // The first three fields are stored low byte first, so 00 11 22 33 reads 33221100, 44 55 reads
    // 5544 and 66 77 reads 7766. The last eight bytes keep their order.
    EXPECT_EQ(smbios_system_uuid(smbios_table(system_structure(uuid))), "33221100-5544-7766-8899-AABBCCDDEEFF");
}

TEST(DeviceSmbios, unset_missing_or_malformed_uuids_give_none) {
    // A UUID of all zeros or all 0xFF marks an unset one and must not be reported as an identity.
    EXPECT_FALSE(smbios_system_uuid(smbios_table(system_structure(std::vector<std::uint8_t>(16, 0x00)))));
    EXPECT_FALSE(smbios_system_uuid(smbios_table(system_structure(std::vector<std::uint8_t>(16, 0xFF)))));
    EXPECT_FALSE(smbios_system_uuid(smbios_table({}))) << "no type 1 structure";

    // A type 1 structure too short to hold a UUID is skipped like any other.
    auto short_then_real = system_structure({}, 8);
    const auto real = system_structure(bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    short_then_real.insert(short_then_real.end(), real.begin(), real.end());
    EXPECT_EQ(smbios_system_uuid(smbios_table(short_then_real)), "04030201-0605-0807-090A-0B0C0D0E0F10");

    // A structure length below 4 ends the walk before the real structure.
    auto broken = bytes({2, 3, 0, 0});
    broken.insert(broken.end(), real.begin(), real.end());
    EXPECT_FALSE(smbios_system_uuid(smbios_table(broken)));

    // A structure after the end-of-table marker is not looked at.
    auto after_end = bytes({127, 4, 0, 0, 0, 0});
    after_end.insert(after_end.end(), real.begin(), real.end());
    EXPECT_FALSE(smbios_system_uuid(after_end));

    // A UUID running past the table's end.
    auto truncated = bytes({1, 27, 1, 0, 1, 2, 3, 4, 0x10, 0x20});
    // The length byte promises 27 bytes, but only 10 are there.
    EXPECT_FALSE(smbios_system_uuid(truncated));
    // A string set without its double zero.
    EXPECT_FALSE(smbios_system_uuid(bytes({0, 4, 0, 0, 'a', 0, 'b'})));
}

TEST(DeviceHardwareAddress, six_hex_pairs_round_trip_in_upper_case) {
    const auto mac = parse_hardware_address("a4:bb:6d:0e:1f:c2\n");
    // Stops the test here on failure, because the next line dereferences the result.
    ASSERT_TRUE(mac);
    EXPECT_EQ(format_hardware_address(*mac), "A4:BB:6D:0E:1F:C2");
    // In turn: five pairs, seven pairs, a pair with one digit, digits that are not hex, and no
    // text.
    for (const char* bad : {"a4:bb:6d:0e:1f", "a4:bb:6d:0e:1f:c2:00", "a4:b:6d:0e:1f:c2", "zz:bb:6d:0e:1f:c2", ""}) {
        EXPECT_FALSE(parse_hardware_address(bad)) << bad;
    }
}

TEST(DevicePci, identifiers_and_names) {
    EXPECT_EQ(parse_sysfs_hex("0x030000\n"), 0x030000u);
    EXPECT_FALSE(parse_sysfs_hex("0xZZ"));
    // The subsystem part is written device first, then vendor: 146b before 10de.
    EXPECT_EQ(pci_id_text({0x10DE, 0x2484, 0x10DE, 0x146B, 0xA1}), "10de:2484:146b10de:a1");
    // Absent parts disappear together with their separators.
    EXPECT_EQ(pci_id_text({0x8086, 0x9BC4, std::nullopt, std::nullopt, std::nullopt}), "8086:9bc4");

    // Device 2484 stands both under NVIDIA and under a display class, and the line with two tabs
    // is a subsystem entry, so a lookup has to keep track of the section it is in.
    const std::string db =
        "# pci.ids\n"
        "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
        "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
        "10de  NVIDIA Corporation\n"
        "\t1f82  TU117 [GeForce GTX 1650]\n"
        "\t2484  GA104 [GeForce RTX 3070]\n"
        "\t\t1043 147b  ASUS card\n"
        "8086  Intel Corporation\n"
        "C 03  Display controller\n"
        "\t2484  not a device\n";
    const auto nvidia = lookup_pci_names(db, 0x10DE, 0x2484);
    ASSERT_TRUE(nvidia);
    EXPECT_EQ(nvidia->vendor, "NVIDIA Corporation");
    EXPECT_EQ(nvidia->device, "GA104 [GeForce RTX 3070]");
    const auto intel = lookup_pci_names(db, 0x8086, 0x2484);
    ASSERT_TRUE(intel);
    // Intel is the last vendor and lists no devices. The vendor name is still returned, with the
    // device left absent.
    EXPECT_FALSE(intel->device) << "the class section is not read as Intel's devices";
    // An unknown vendor gives no result at all, unlike an unknown device of a known vendor.
    EXPECT_FALSE(lookup_pci_names(db, 0x1234, 0x0001));
}

}  // namespace
}  // namespace platform::device
