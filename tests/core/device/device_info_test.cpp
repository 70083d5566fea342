/*
 * Follows the device record through its stages: facts read from the machine become a collected
 * record with units and limits applied, a slot keeps it, and each request gets a copy completed
 * with the language and the graphics data. Hand-made facts and adapters test the stages one by
 * one. Near the end the collector thread runs on a folder of fixture files, and the last test
 * reads the real machine, so it checks little more than which fields are present.
 */
#include "core/device/device_info.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "protocol/format.hpp"

namespace tovik::core {
namespace {
namespace fs = std::filesystem;
using platform::device::DeviceFacts;

// The limit counts bytes, not characters, and a character that would cross it is dropped whole.
// Trimming has to come first: 96 letters between blanks fit a limit of 96 only once the blanks are
// gone.
TEST(DeviceInfoTruncate, trims_first_then_cuts_on_a_character_boundary) {
    struct Case {
        std::string in;
        std::size_t limit;
        std::string out;
    };
    const std::string a95(95, 'a');
    // For example, 95 letters and a two-byte character make 97 bytes, so the cut falls back to 95,
    // one below the limit.
    const Case cases[] = {
        {std::string(100, 'x') + "   ", 96, std::string(96, 'x')},
        {"   " + std::string(96, 'x') + "\u00A0", 96, std::string(96, 'x')},  // fits once trimmed
        {a95 + "\u00E9", 96, a95},                                            // 96th byte starts a 2-byte char
        {a95.substr(1) + "\u20AC", 96, a95.substr(1)},                        // 3-byte char over the limit
        {a95 + "\U0001F600", 96, a95},
        {"\u20AC", 2, ""},  // nothing fits
        {"\u20AC\u20AC", 3, "\u20AC"},
        {"  \t ", 16, ""},
        {" x ", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(truncate_trimmed(c.in, c.limit), c.out) << c.in << " / " << c.limit;
}

DeviceFacts sample_facts() {
    DeviceFacts f;
    f.os = {"Debian GNU/Linux 12 (bookworm)", "12", "6.1.0-27-amd64"};
    f.locale = "pt-BR";
    f.time_zone = "America/Sao_Paulo";
    f.cpu = {"  AMD Ryzen 7 5800X 8-Core Processor  ", 8, 16};
    // The extra 12345 bytes are less than one MiB and must vanish, leaving 32 * 1024 = 32768 MiB.
    f.ram_total_bytes = (32ull << 30) + 12345;
    f.display = platform::device::DisplayMode{2560, 1440, 144};
    // 500 and a half MiB: the expected 500 shows that the division cuts and does not round up.
    f.disk_free_bytes = (500ull << 20) + (1u << 19);
    f.disk_serial = "  WD-ABC123  ";
    f.system_uuid = "4C4C4544-0042-3510-8052-B4C04F4E3132";
    f.mac_address = "A4:BB:6D:0E:1F:C2";
    f.adapters = {{"  NVIDIA GeForce RTX 3070  ", "550.54.14", "10de:2484:146b10de:a1", 8192}};
    return f;
}

TEST(DeviceInfoCollect, facts_become_the_record_with_limits_and_mib) {
    const CollectedDevice c = device_info_from_facts(sample_facts());
    const protocol::DeviceInfo& i = c.info;
    EXPECT_EQ(i.os_name, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(i.os_display_version, "12");
    EXPECT_EQ(i.os_build, "6.1.0-27-amd64");
    // The sample facts set no architecture, so either name is accepted.
    EXPECT_TRUE(i.cpu_arch == "x86_64" || i.cpu_arch == "aarch64");
    EXPECT_EQ(i.locale, "pt-BR");
    EXPECT_EQ(i.time_zone, "America/Sao_Paulo");
    EXPECT_EQ(i.cpu_name, "AMD Ryzen 7 5800X 8-Core Processor");
    EXPECT_EQ(i.cpu_cores, 8);
    EXPECT_EQ(i.cpu_threads, 16);
    EXPECT_EQ(i.memory_mib, 32768u);
    EXPECT_EQ(i.display_width, 2560);
    EXPECT_EQ(i.display_height, 1440);
    EXPECT_EQ(i.display_refresh, 144);
    EXPECT_EQ(i.disk_free_mib, 500u);
    EXPECT_EQ(i.disk_serial, "WD-ABC123");
    EXPECT_EQ(i.system_uuid, "4C4C4544-0042-3510-8052-B4C04F4E3132");
    EXPECT_EQ(i.mac_address, "A4:BB:6D:0E:1F:C2");
    // Filled only at sending.
    EXPECT_FALSE(i.language);
    // The sample has an adapter, yet the graphics fields stay empty: which adapter applies also
    // depends on the renderer, and that is given to complete_for_request.
    EXPECT_FALSE(i.gpu_backend);
    EXPECT_FALSE(i.gpu_name);
    EXPECT_FALSE(i.gpu_memory);
    EXPECT_FALSE(i.gpu_driver_version);
    EXPECT_FALSE(i.gpu_device_id);
    // Adapters are kept as read, untrimmed.
    ASSERT_EQ(c.adapters.size(), 1u);
    EXPECT_EQ(c.adapters[0].description, "  NVIDIA GeForce RTX 3070  ");
}

// Out-of-range numbers stop at the largest value of their field and do not wrap, and a text that
// is blank after trimming becomes absent, not empty.
TEST(DeviceInfoCollect, blank_texts_are_absent_and_numbers_saturate) {
    DeviceFacts f;
    f.os.name = "   ";
    // An ideographic space counts as white space, so this name is blank although it is three bytes
    // long.
    f.cpu.name = "\u3000";
    // Cut to 16 bits this would wrap to 4464; the expected 65535 shows that it saturates.
    f.cpu.cores = 70000;
    f.cpu.threads = 0;
    // This is nearly 2^44 MiB, too much for 32 bits, so the memory size saturates. The same byte
    // count for the disk is expected exactly.
    f.ram_total_bytes = ~0ull;
    // The width lies above the 16-bit maximum and the height right on it. A refresh rate of 0 is
    // kept as 0, unlike a thread count of 0, which becomes absent.
    f.display = platform::device::DisplayMode{70000, 65535, 0};
    f.disk_free_bytes = ~0ull;
    f.system_uuid = std::string(41, 'F');
    const protocol::DeviceInfo i = device_info_from_facts(f).info;
    EXPECT_FALSE(i.os_name);
    EXPECT_FALSE(i.cpu_name);
    EXPECT_EQ(i.cpu_cores, 65535);
    EXPECT_FALSE(i.cpu_threads) << "no processors means unknown";
    EXPECT_EQ(i.memory_mib, 4294967295u);
    EXPECT_EQ(i.display_width, 65535);
    EXPECT_EQ(i.display_height, 65535);
    EXPECT_EQ(i.display_refresh, 0);
    EXPECT_EQ(i.disk_free_mib, ~0ull >> 20);
    // One character over the limit of 40 is cut off; the value is not rejected.
    EXPECT_EQ(i.system_uuid, std::string(40, 'F'));
    EXPECT_FALSE(i.locale);
    EXPECT_FALSE(i.mac_address);
}

// The driver version is made from the length of the id, so entries with and without one can be
// told apart: "8086:3e92" gives "31.0.9", no id gives "31.0.0". Items in braces are evaluated left
// to right, so the length is read before the id is moved away.
DisplayAdapterInfo adapter(std::string description, std::optional<std::string> pci_id = std::nullopt) {
    return {std::move(description), "31.0." + std::to_string(pci_id ? pci_id->size() : 0), std::move(pci_id), 4096};
}

// A description equal to the renderer's name, letter case aside, picks that entry. Failing that,
// the first entry with a hardware id is taken, and failing that the first of all. The name
// reported is the renderer's when there is one, even if another entry supplies the rest: with
// llvmpipe the driver version, memory and id are those of "second".
TEST(DeviceInfoRequest, adapter_choice) {
    struct Case {
        const char* name;
        std::optional<RenderAdapter> render;
        std::vector<DisplayAdapterInfo> adapters;
        int chosen;  // index into adapters, -1 for none
        std::optional<std::string> gpu_name;
    };
    const Case cases[] = {
        {"render name matches without regard to case",
         RenderAdapter{"Vulkan", "NVIDIA GeForce RTX 3060"},
         {adapter("Intel(R) UHD Graphics 630", "8086:3e92"), adapter("nvidia geforce rtx 3060")},
         1,
         "NVIDIA GeForce RTX 3060"},
        {"without a renderer the first with a hardware id",
         std::nullopt,
         {adapter("Microsoft Basic Display Adapter"), adapter("AMD Radeon RX 6800", "1002:73bf")},
         1,
         "AMD Radeon RX 6800"},
        {"no entry with an id gives the first", std::nullopt, {adapter("first"), adapter("second")}, 0, "first"},
        {"an unmatched renderer keeps its name and takes the first with an id",
         RenderAdapter{"Gl", "llvmpipe (LLVM 15.0.6, 256 bits)"},
         {adapter("first"), adapter("second", "8086:9bc4")},
         1,
         "llvmpipe (LLVM 15.0.6, 256 bits)"},
        {"a description of another length never matches",
         RenderAdapter{"Dx12", "GPU"},
         {adapter("GPU "), adapter("other", "10de:1f82")},
         1,
         "GPU"},
        {"no adapters", RenderAdapter{"Metal", "Apple M2"}, {}, -1, "Apple M2"},
        {"nothing at all", std::nullopt, {}, -1, std::nullopt},
    };
    CollectedDevice collected;
    // Stands for the fields that completion must pass through untouched.
    collected.info.cpu_name = "cpu";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        collected.adapters = c.adapters;
        const protocol::DeviceInfo i = complete_for_request(collected, c.render, "pt-BR");
        EXPECT_EQ(i.language, "pt-BR");
        EXPECT_EQ(i.cpu_name, "cpu");
        EXPECT_EQ(i.gpu_name, c.gpu_name);
        // The back end has no source but the renderer, so without one it is absent even if an
        // adapter was chosen.
        EXPECT_EQ(i.gpu_backend, c.render ? std::optional<std::string>(c.render->backend) : std::nullopt);
        if (c.chosen < 0) {
            EXPECT_FALSE(i.gpu_driver_version);
            EXPECT_FALSE(i.gpu_memory);
            EXPECT_FALSE(i.gpu_device_id);
        } else {
            const DisplayAdapterInfo& a = c.adapters[static_cast<std::size_t>(c.chosen)];
            EXPECT_EQ(i.gpu_driver_version, a.driver_version);
            EXPECT_EQ(i.gpu_memory, a.memory_mb);
            // Both sides are optional, so an entry without an id must leave the field absent.
            EXPECT_EQ(i.gpu_device_id, a.pci_id);
        }
    }
}

// Completion treats blanks differently from collection: a text that is blank after trimming is
// stored as an empty string, where device_info_from_facts leaves the field absent.
TEST(DeviceInfoRequest, sending_cuts_but_keeps_empty_texts) {
    CollectedDevice collected;
    // The name and the id exceed their limits of 96 and 32 bytes, the driver version is only
    // blanks, and the memory size is missing.
    collected.adapters = {{std::string(120, 'n'), "   ", std::string(40, 'p'), std::nullopt}};
    const auto plain = complete_for_request(collected, std::nullopt, "ja");
    EXPECT_EQ(plain.gpu_name, std::string(96, 'n'));
    EXPECT_EQ(plain.gpu_driver_version, "") << "cut values are stored even when empty";
    EXPECT_EQ(plain.gpu_device_id, std::string(32, 'p'));
    EXPECT_FALSE(plain.gpu_memory);

    const auto blank = complete_for_request(collected, RenderAdapter{"  BrowserWebGpu-and-more ", "  "}, "ja");
    // The leading space is trimmed first, then 16 bytes are kept: 13 letters, the hyphen and "an".
    EXPECT_EQ(blank.gpu_backend, "BrowserWebGpu-an");
    EXPECT_EQ(blank.gpu_name, "") << "the renderer's blank name is stored, not replaced by the entry's";
}

TEST(DeviceInfoSlot, nothing_before_collection_and_the_slot_never_changes) {
    DeviceIdentitySlot slot;
    store_render_adapter(slot, {"Vulkan", "NVIDIA GeForce RTX 3070"});
    EXPECT_FALSE(device_info_for_request("en", slot)) << "a render adapter alone is no record";

    store_collected_device(slot, device_info_from_facts(sample_facts()));
    // Two requests in different languages read the same slot; they may differ in language but not
    // in the collected fields.
    const auto first = device_info_for_request("en", slot);
    const auto second = device_info_for_request("fr", slot);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->gpu_name, "NVIDIA GeForce RTX 3070");
    EXPECT_EQ(first->gpu_device_id, "10de:2484:146b10de:a1");
    EXPECT_EQ(first->language, "en");
    EXPECT_EQ(second->language, "fr");
    EXPECT_EQ(first->mac_address, second->mac_address);
    // Looks at the stored record itself. The requests must have completed copies, or the language
    // and adapter name of one would stay behind for the next.
    auto state = slot.lock();
    ASSERT_TRUE(state);
    EXPECT_FALSE((*state)->collected->info.language);
    EXPECT_FALSE((*state)->collected->info.gpu_name);
}

TEST(DeviceInfoSlot, a_poisoned_lock_drops_writes_and_gives_no_record) {
    DeviceIdentitySlot slot;
    store_collected_device(slot, device_info_from_facts(sample_facts()));
    try {
        // The guard is destroyed while the exception unwinds the block, and that is what poisons
        // the slot. The record stored before is still there but can no longer be reached.
        auto state = slot.lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {}
    EXPECT_FALSE(slot.lock());
    EXPECT_FALSE(device_info_for_request("en", slot));
    store_render_adapter(slot, {"Gl", "x"});  // dropped, without blocking or throwing
    store_collected_device(slot, {});
    // A later write does not lift the poison.
    EXPECT_FALSE(device_info_for_request("en", slot));
}

TEST(DeviceInfoCollector, thread_fills_the_slot_from_its_sources) {
    const fs::path root = fs::path(TOVIK_SOURCE_DIR) / "tests/core/device/device_fixtures/desktop";
    platform::device::FactSources sources;
    sources.root = root;
    // Replaces the process environment, so the host's own LANG and TZ cannot reach the result. The
    // locale is expected as "nl-NL": the character set is dropped and the underscore becomes a
    // hyphen.
    sources.env = [](std::string_view name) -> std::optional<std::string> {
        if (name == "LANG") return "nl_NL.UTF-8";
        if (name == "TZ") return "Europe/Amsterdam";
        return std::nullopt;
    };
    sources.program_folder = root;
    // With the display query off, the display fields stay absent whatever screen the machine has.
    sources.query_display = false;

    DeviceIdentitySlot slot;
    std::thread collector([&] { device_info_collector_thread(slot, sources); });
    // The thread holds references to the locals slot and sources, so it must end before they do.
    // Joining first also means that the record can be read without waiting.
    collector.join();
    const auto info = device_info_for_request("nl", slot);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->os_name, "Fedora Linux 40 (Workstation Edition)");
    EXPECT_EQ(info->os_display_version, "40");
    EXPECT_EQ(info->os_build, "6.8.5-301.fc40.x86_64");
    EXPECT_EQ(info->locale, "nl-NL");
    EXPECT_EQ(info->time_zone, "Europe/Amsterdam");
    EXPECT_EQ(info->cpu_name, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    EXPECT_EQ(info->cpu_cores, 6);
    EXPECT_EQ(info->cpu_threads, 12);
    EXPECT_EQ(info->memory_mib, 15936u);
    EXPECT_FALSE(info->display_width);
    // Just its presence is checked, since the fixture has no fixed amount of free space to compare
    // with.
    EXPECT_TRUE(info->disk_free_mib);
    EXPECT_EQ(info->disk_serial, "S4EWNX0N123456");
    EXPECT_EQ(info->system_uuid, "4C4C4544-0042-3510-8052-B4C04F4E3132");
    EXPECT_EQ(info->mac_address, "30:9C:23:1A:2B:3C");
    // No renderer was stored, so the name comes from the adapter entry, like the id.
    EXPECT_EQ(info->gpu_name, "Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630]");
    EXPECT_EQ(info->gpu_device_id, "8086:3e92:86941043:00");
    EXPECT_FALSE(info->gpu_backend);
}

TEST(DeviceInfoOnThisMachine, collector_fills_what_linux_offers) {
    const CollectedDevice c = collect_device_info();
    std::string printed;
    protocol::format::append_value(printed, c.info);
    std::cout << "device record: " << printed << "\n";
    for (const auto& a : c.adapters) {
        std::cout << "display adapter: " << a.description << " / " << a.pci_id.value_or("-") << "\n";
    }
    const protocol::DeviceInfo& i = c.info;
    // ASSERT and not EXPECT, because the next line reads through the optional; the thread count
    // below needs the same.
    ASSERT_TRUE(i.os_name);
    EXPECT_LE(i.os_name->size(), 64u);
    EXPECT_TRUE(i.os_build) << "the kernel release";
    EXPECT_TRUE(i.cpu_arch == "x86_64" || i.cpu_arch == "aarch64");
    ASSERT_TRUE(i.cpu_threads);
    EXPECT_GE(*i.cpu_threads, 1);
    EXPECT_TRUE(i.memory_mib);
    EXPECT_TRUE(i.disk_free_mib);
    EXPECT_FALSE(i.language);
    EXPECT_FALSE(i.gpu_name);
    // Width and refresh rate come from one display mode, so they are present or absent together. A
    // machine without a display passes as well.
    EXPECT_EQ(i.display_width.has_value(), i.display_refresh.has_value());
}

}  // namespace
}  // namespace tovik::core
