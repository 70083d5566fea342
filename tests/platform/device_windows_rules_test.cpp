/*
 * Checks the rules that turn raw Windows data, such as registry values, processor entries, storage
 * descriptors and firmware tables, into device facts. The input is built by hand as the bytes
 * Windows would hand over, so the rules are tested without calling the system. Small builders
 * write UTF-16 text and numbers low byte first, and the registry tests combine them into maps of
 * named values. Where a rule takes a buffer together with a returned byte count, the two are
 * varied separately to show that neither is exceeded.
 */
#include "platform/device_windows_rules.hpp"

#include <gtest/gtest.h>

namespace platform::device::windows {
namespace {

// Writes each unit low byte first. The view carries its own length, so NULs inside the text are
// kept; terminate adds one more NUL of two bytes.
std::vector<std::uint8_t> utf16(std::u16string_view text, bool terminate = true) {
    std::vector<std::uint8_t> out;
    for (char16_t u : text) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    if (terminate) out.insert(out.end(), {0, 0});
    return out;
}

RegistryValue sz(std::u16string_view text) { return {reg_sz, utf16(text)}; }
RegistryValue dword(std::uint32_t v) {
    // Low byte first, the order of a plain DWORD; the big-endian type is written out by hand where
    // it is tested.
    return {reg_dword, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}};
}

TEST(WindowsRegistry, text_values_by_type) {
    EXPECT_EQ(registry_text(sz(u"Windows 10 Pro")), "Windows 10 Pro");
    // The length is given because a view made from the bare literal would stop at the first NUL:
    // 12 characters and 2 NULs make 14. The variable is returned as it stands, not expanded.
    EXPECT_EQ(registry_text({reg_expand_sz, utf16(std::u16string_view(u"%SystemRoot%\0\0", 14), false)}),
              "%SystemRoot%");
    // The NUL between two strings becomes a newline, while those at the end are dropped.
    EXPECT_EQ(registry_text({reg_multi_sz, utf16(std::u16string_view(u"a\0b\0\0", 5), false)}), "a\nb");
    EXPECT_EQ(registry_text(sz(u"S\u00E3o \U0001F600")), "S\u00E3o \U0001F600");
    // A lone surrogate and an odd trailing byte.
    auto broken = utf16(std::u16string_view(u"x\xD800y", 3), false);
    // Half a unit cannot be decoded; the expected text shows that it is dropped without a
    // replacement mark.
    broken.push_back('z');
    EXPECT_EQ(registry_text({reg_sz, broken}), "x\uFFFDy");
    EXPECT_FALSE(registry_text(dword(5)));
    // The type decides, not the content: these bytes would read as "x" under a text type.
    EXPECT_FALSE(registry_text({reg_binary, utf16(u"x")}));
}

TEST(WindowsRegistry, numbers_need_four_bytes_of_a_dword_type) {
    EXPECT_EQ(registry_dword(dword(5247)), 5247u);
    // 5247 is 0x147F, here with the high byte first.
    EXPECT_EQ(registry_dword({reg_dword_big_endian, {0, 0, 0x14, 0x7F}}), 5247u);
    // Exactly four bytes are needed. Three, or five as below, give none, and so does a QWORD
    // holding four bytes.
    EXPECT_FALSE(registry_dword({reg_dword, {1, 2, 3}}));
    EXPECT_FALSE(registry_dword({reg_qword, {1, 0, 0, 0}}));
    EXPECT_FALSE(registry_dword({reg_dword, {1, 0, 0, 0, 0}}));
}

TEST(WindowsVersion, windows_11_rule_and_build_text) {
    // build and ubr are what the registry holds, name and os_build what must come out. An absent
    // optional means that the value does not exist, which differs from an empty one.
    struct Case {
        std::optional<std::u16string> build;
        std::optional<std::uint32_t> ubr;
        std::optional<std::string> name, os_build;
    };
    // The name changes from build 22000 on, so 21999 keeps "Windows 10". A build that does not
    // parse as a number keeps the name too, yet its text is still reported. The UBR is appended
    // after a dot only when there is a build: in the last row 5247 alone gives no build text.
    const Case cases[] = {
        {u"22000", std::nullopt, "Windows 11 Pro", "22000"},
        {u"21999", std::nullopt, "Windows 10 Pro", "21999"},
        {u"+22631", 4460, "Windows 11 Pro", "+22631.4460"},
        {u"22631a", std::nullopt, "Windows 10 Pro", "22631a"},
        {u"4294967296", std::nullopt, "Windows 10 Pro", "4294967296"},  // beyond 32 bits: no parse
        {u"19045", 5247, "Windows 10 Pro", "19045.5247"},
        {u"", std::nullopt, "Windows 10 Pro", ""},
        {std::nullopt, 5247, "Windows 10 Pro", std::nullopt},
    };
    for (const auto& c : cases) {
        RegistryValues values{{"ProductName", sz(u"Windows 10 Pro")}, {"DisplayVersion", sz(u"23H2")}};
        // The value is left out of the map altogether when the case has none, so "missing" and
        // "empty" take different paths.
        if (c.build) values["CurrentBuild"] = sz(*c.build);
        if (c.ubr) values["UBR"] = dword(*c.ubr);
        const OsVersion v = os_version_from_registry(values);
        EXPECT_EQ(v.name, c.name) << v.build.value_or("-");
        EXPECT_EQ(v.build, c.os_build);
        EXPECT_EQ(v.display_version, "23H2");
    }
    // Only the first occurrence is renamed.
    EXPECT_EQ(product_name_for_build("Windows 10 on Windows 10", "22000"), "Windows 11 on Windows 10");
    // One leading plus sign is accepted, as in "+22631" above, but digits must follow it directly;
    // a minus sign is refused.
    EXPECT_FALSE(parse_current_build("+"));
    EXPECT_FALSE(parse_current_build("++1"));
    EXPECT_FALSE(parse_current_build("-1"));
    // A UBR of the wrong type counts as missing.
    const OsVersion odd =
        os_version_from_registry({{"CurrentBuild", sz(u"19045")}, {"UBR", {reg_qword, {1, 0, 0, 0}}}});
    EXPECT_EQ(odd.build, "19045");
    // The map holds no ProductName, so there is no name to adjust and none is made up.
    EXPECT_FALSE(odd.name);
}

TEST(WindowsText, fixed_buffers_end_at_their_first_nul) {
    const char16_t locale[85] = u"pt-BR\0junk";
    // What follows the first NUL in the fixed buffer is leftover content and must not reach the
    // result.
    EXPECT_EQ(wide_text_until_nul(locale), "pt-BR");
    const char16_t zone[4] = {u'E', 0xDC00, u'x', u'y'};  // no NUL at all, a lone low surrogate
    // Without a NUL the array size, 4, ends the text.
    EXPECT_EQ(wide_text_until_nul(zone), "E\uFFFDxy");
}

// Entries of 32 bytes: processor mask, then the relationship (0 = processor core).
std::vector<std::uint8_t> processor_entries(std::initializer_list<std::uint8_t> relations) {
    std::vector<std::uint8_t> out;
    for (auto r : relations) {
        std::vector<std::uint8_t> entry(processor_information_size, 0);
        entry[8] = r;
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

TEST(WindowsProcessor, physical_cores_among_the_entries_returned) {
    // Anything below one full entry of 32 bytes gives none.
    EXPECT_FALSE(processor_information_entries(0));
    EXPECT_FALSE(processor_information_entries(31));
    // 100 / 32 = 3; the 4 bytes left over do not form an entry.
    EXPECT_EQ(processor_information_entries(100), 3u);
    const auto entries = processor_entries({0, 2, 0, 3, 0, 1});  // cores, caches, a package, a NUMA node
    EXPECT_EQ(processor_core_count(entries, std::uint32_t(entries.size())), 3u);
    // 64 bytes cover the first two entries, a core and a cache.
    EXPECT_EQ(processor_core_count(entries, 64), 1u) << "only what the call returned counts";
    // The span holds three entries with two cores among them, and the claimed 4096 bytes do not
    // widen it.
    EXPECT_EQ(processor_core_count(std::span(entries).first(96), 4096), 2u) << "nor more than was allocated";
    // No core among the entries means unknown, not zero.
    EXPECT_FALSE(processor_core_count(processor_entries({2, 3}), 64));
}

// Builds a storage descriptor with the serial's offset in the bytes from 24 on, low byte first.
// Only two bytes of it are written, so offsets must stay below 65536. The text goes to byte 64
// whatever the offset says, which lets a test point the offset elsewhere.
std::vector<std::uint8_t> descriptor(std::uint32_t serial_offset, std::string_view tail) {
    std::vector<std::uint8_t> d(1024, 0);
    d[24] = std::uint8_t(serial_offset);
    d[25] = std::uint8_t(serial_offset >> 8);
    std::copy(tail.begin(), tail.end(), d.begin() + 64);
    return d;
}

TEST(WindowsStorage, serial_number_of_the_device_descriptor) {
    EXPECT_EQ(storage_descriptor_serial(descriptor(64, "  WD-ABC123  "), 100), "WD-ABC123");
    EXPECT_FALSE(storage_descriptor_serial(descriptor(0, "WD-ABC123"), 100)) << "offset 0 means no serial";
    EXPECT_FALSE(storage_descriptor_serial(descriptor(64, "WD-ABC123"), 64)) << "offset must be below the count";
    // Offset 20 lies below the count of 39, so it is the minimum size alone that refuses this one.
    EXPECT_FALSE(storage_descriptor_serial(descriptor(20, "x"), 39)) << "fewer than 40 bytes";
    EXPECT_FALSE(storage_descriptor_serial(descriptor(64, "    "), 100));
    // The serial ends at the returned count even without a zero byte.
    EXPECT_EQ(storage_descriptor_serial(descriptor(64, "SERIAL42XYZ"), 72), "SERIAL42");
    EXPECT_EQ(storage_descriptor_serial(descriptor(64, "S\xFFN"), 100), "S\uFFFDN");
}

// Puts the 8-byte header in front of the table, with the declared table length from byte 4 on, low
// byte first. The length is a parameter of its own so that it can disagree with the real size.
std::vector<std::uint8_t> raw_block(std::vector<std::uint8_t> table, std::uint32_t declared) {
    std::vector<std::uint8_t> b = {0, 3, 4, 0, std::uint8_t(declared), std::uint8_t(declared >> 8), 0, 0};
    b.insert(b.end(), table.begin(), table.end());
    return b;
}

TEST(WindowsFirmware, raw_smbios_block_is_checked_before_the_walk) {
    std::vector<std::uint8_t> table = {1, 27, 1, 0, 1, 2, 3, 4};
    // Gives 0x00, 0x11, 0x22 and so on up to 0xFF, so each byte shows its place in the printed
    // UUID.
    for (int i = 0; i < 16; ++i) table.push_back(std::uint8_t(0x10 * (i % 16) + i % 16));
    // The header and UUID take 24 bytes; three more fill the declared length of 27.
    table.resize(27, 0);
    // Two zeros close the empty string set, then comes the end marker with its own pair of zeros.
    table.insert(table.end(), {0, 0, 127, 4, 0, 0, 0, 0});
    const auto block = raw_block(table, std::uint32_t(table.size()));
    const std::uint32_t n = std::uint32_t(block.size());
    EXPECT_EQ(raw_smbios_system_uuid(block, n), "33221100-5544-7766-8899-AABBCCDDEEFF");
    EXPECT_FALSE(raw_smbios_system_uuid(block, 0));
    // A returned count larger than the buffer is refused, not cut down to the buffer's size.
    EXPECT_FALSE(raw_smbios_system_uuid(block, n + 1));
    // n counts the header as well, so the declared length is 8 bytes more than the table has.
    EXPECT_FALSE(raw_smbios_system_uuid(raw_block(table, n), n)) << "table longer than the buffer";
    EXPECT_FALSE(raw_smbios_system_uuid(raw_block(table, 3), n)) << "table shorter than 4";
    // Seven bytes cannot hold the 8-byte header.
    EXPECT_FALSE(raw_smbios_system_uuid(std::vector<std::uint8_t>(7, 0), 7));
}

TEST(WindowsNetwork, first_up_ethernet_or_wifi_adapter_is_taken) {
    // Order matters: the first three each fail one condition, by type, by state or by address
    // length. The fourth is taken, and the last one, which would also qualify, is never reached.
    const std::vector<NetworkAdapter> adapters = {
        {131, true, {0, 0, 0, 0, 0, 1}},                   // tunnel, up
        {6, false, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},  // Ethernet, down
        {6, true, {1, 2, 3, 4, 5, 6, 7, 8}},               // Ethernet, up, 8-byte address
        {71, true, {0xa4, 0xbb, 0x6d, 0x0e, 0x1f, 0xc2}},  // Wi-Fi, up
        {6, true, {9, 9, 9, 9, 9, 9}},
    };
    EXPECT_EQ(first_active_adapter_address(adapters), "A4:BB:6D:0E:1F:C2");
    EXPECT_FALSE(first_active_adapter_address(std::span(adapters).first(3)));
}

TEST(WindowsDisplay, matching_device_id_becomes_the_pci_id) {
    struct Case {
        std::string_view in;
        std::optional<std::string> out;
    };
    // The parts are found by their names, in either letter case and in any order. Vendor and
    // device are required, as the "cc_0300" row shows; subsystem and revision are added when
    // present.
    const Case cases[] = {
        {"pci\\ven_10de&dev_2484&subsys_146b10de&rev_a1", "10de:2484:146b10de:a1"},
        {"PCI\\VEN_8086&DEV_9BC4", "8086:9bc4"},
        {"pci\\dev_1234&rev_01&ven_abcd", "abcd:1234:01"},
        {"pci\\cc_0300", std::nullopt},
        {"root\\basicdisplay", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pci_id_from_matching_device_id(c.in), c.out) << c.in;
}

TEST(WindowsDisplay, adapter_memory_first_name_present_decides) {
    // The fifth byte counts units of 2^32, so this is 4 GiB, or 4096 MB.
    const RegistryValue qw_4g{reg_qword, {0, 0, 0, 0, 1, 0, 0, 0}};
    const RegistryValue two_bytes{reg_binary, {1, 2}};
    // 0x20 in the highest byte is 0x20000000 bytes, or 512 MB.
    const RegistryValue dw_512m{reg_dword, {0, 0, 0, 0x20}};
    EXPECT_EQ(adapter_memory_mb({{"HardwareInformation.qwMemorySize", qw_4g}}), 4096u);
    // The 64-bit name is present but too short to use. The result is none, with no fallback to the
    // valid 512 MB under the older name.
    EXPECT_FALSE(adapter_memory_mb(
        {{"HardwareInformation.qwMemorySize", two_bytes}, {"HardwareInformation.MemorySize", dw_512m}}));
    EXPECT_EQ(adapter_memory_mb({{"HardwareInformation.MemorySize", dw_512m}}), 512u);
    // Binary data longer than four bytes is accepted, and the first four are read.
    EXPECT_EQ(adapter_memory_mb({{"HardwareInformation.MemorySize", {reg_binary, {0, 0, 0, 0x20, 9, 9}}}}), 512u);
    // Eight 0xFF bytes come to 2^44 - 1 MB, which does not fit in 32 bits, so the result stops at
    // the largest 32-bit number.
    EXPECT_EQ(
        adapter_memory_mb({{"HardwareInformation.qwMemorySize", {reg_qword, std::vector<std::uint8_t>(8, 0xFF)}}}),
        4294967295u);
    // The same bytes as the 4 GiB value above, refused because of their type.
    EXPECT_FALSE(adapter_memory_mb({{"HardwareInformation.qwMemorySize", {12, {0, 0, 0, 0, 1, 0, 0, 0}}}}));
    EXPECT_FALSE(adapter_memory_mb({}));
}

TEST(WindowsDisplay, only_numbered_subkeys_with_a_description_are_adapters) {
    // Only 0001 and 0004 qualify. 0000 has no description, 0002 has no values at all, "Properties"
    // is not a number, and the description of 0003 is not text.
    const std::vector<ClassSubkey> subkeys = {
        {"0000", RegistryValues{{"DriverVersion", sz(u"1.0")}}},
        {"0001", RegistryValues{{"DriverDesc", sz(u"NVIDIA GeForce RTX 3060")},
                                {"DriverVersion", sz(u"31.0.15.5222")},
                                {"MatchingDeviceId", sz(u"PCI\\VEN_10DE&DEV_2504")},
                                {"HardwareInformation.qwMemorySize", {reg_qword, {0, 0, 0, 0, 3, 0, 0, 0}}}}},
        {"0002", std::nullopt},
        {"Properties", RegistryValues{{"DriverDesc", sz(u"not an adapter")}}},
        {"0003", RegistryValues{{"DriverDesc", {reg_dword, {1, 0, 0, 0}}}}},
        {"0004", RegistryValues{{"DriverDesc", sz(u"Basic Display")}, {"MatchingDeviceId", sz(u"")}}},
    };
    const auto adapters = display_adapters_from_class(subkeys);
    // Must hold before the elements are indexed below.
    ASSERT_EQ(adapters.size(), 2u);
    // The memory bytes are 3 x 2^32, or 12288 MB.
    EXPECT_EQ(adapters[0], (DisplayAdapterInfo{"NVIDIA GeForce RTX 3060", "31.0.15.5222", "10de:2504", 12288}));
    // A description alone makes an adapter; the empty device id becomes an absent PCI id, not an
    // empty one.
    EXPECT_EQ(adapters[1], (DisplayAdapterInfo{"Basic Display", std::nullopt, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace platform::device::windows
