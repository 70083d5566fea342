/*
 * Builds the device record sent with requests in two stages. The collector thread turns the
 * platform's facts into a CollectedDevice and stores it in a shared, locked slot; the renderer's
 * adapter is put into the same slot separately, in either order. device_info_for_request then
 * combines both under the lock with the current language, and yields nothing until the collected
 * part is there. Texts are trimmed and cut to byte limits on the way.
 */
#include "core/device/device_info.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "base/utf8.hpp"
#include "platform/device_parsers.hpp"

namespace tovik::core {
namespace {

// Byte limits of the record's texts.
constexpr std::size_t os_name_limit = 64;
constexpr std::size_t os_display_version_limit = 32;
constexpr std::size_t os_build_limit = 32;
constexpr std::size_t cpu_arch_limit = 16;
constexpr std::size_t locale_limit = 16;
constexpr std::size_t time_zone_limit = 64;
constexpr std::size_t gpu_backend_limit = 16;
constexpr std::size_t cpu_name_limit = 96;
constexpr std::size_t gpu_name_limit = 96;
constexpr std::size_t gpu_driver_version_limit = 64;
constexpr std::size_t gpu_device_id_limit = 32;
constexpr std::size_t disk_serial_limit = 64;
constexpr std::size_t system_uuid_limit = 40;
constexpr std::size_t mac_address_limit = 17;

#if defined(__x86_64__) || defined(_M_X64)
constexpr std::string_view build_arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr std::string_view build_arch = "aarch64";
#else
#error "the device record names only the x86-64 and ARM64 builds"
#endif

// A collected text: trimmed and cut, none when nothing remains.
std::optional<std::string> collected_text(const std::optional<std::string>& text, std::size_t limit) {
    if (!text) return std::nullopt;
    std::string out = truncate_trimmed(*text, limit);
    if (out.empty()) return std::nullopt;
    return out;
}

// A text completed at sending: cut, but kept even when empty.
std::optional<std::string> sent_text(const std::optional<std::string>& text, std::size_t limit) {
    if (!text) return std::nullopt;
    return truncate_trimmed(*text, limit);
}

// Clamps before the cast, because a bare cast would wrap: 70000 as a 16-bit value becomes 65535
// here, not 4464.
template <class T>
T saturated(std::uint64_t value) {
    return static_cast<T>(std::min<std::uint64_t>(value, std::numeric_limits<T>::max()));
}

// A processor count: none when the source reported none or zero.
std::optional<std::uint16_t> count(const std::optional<std::uint64_t>& n) {
    if (!n || *n == 0) return std::nullopt;
    return saturated<std::uint16_t>(*n);
}

// Folds only A to Z; other bytes must match exactly, so accented letters that differ in case count
// as different. The size check comes first because std::equal would otherwise read past the end of
// a shorter b.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Prefers the adapter whose description matches the renderer's name, then the first with a PCI id,
// then the first of all; null only for an empty list. The result points into `adapters`, so it is
// valid only while that vector lives unchanged.
const DisplayAdapterInfo* chosen_adapter(const std::vector<DisplayAdapterInfo>& adapters,
                                         const std::optional<RenderAdapter>& render) {
    if (render) {
        const auto same = std::find_if(adapters.begin(), adapters.end(), [&](const DisplayAdapterInfo& a) {
            return equal_ignoring_ascii_case(a.description, render->name);
        });
        if (same != adapters.end()) return &*same;
    }
    const auto with_id = std::find_if(adapters.begin(), adapters.end(),
                                      [](const DisplayAdapterInfo& a) { return a.pci_id.has_value(); });
    if (with_id != adapters.end()) return &*with_id;
    return adapters.empty() ? nullptr : &adapters.front();
}

}  // namespace

// Trims first and cuts second, so a cut text may still end in a space. text[cut] is in range
// because the text is longer than max_bytes. Example: "aé" is three bytes; with a limit of 2 the
// cut lands on the second byte of "é", backs up to 1 and leaves "a".
std::string truncate_trimmed(std::string_view text, std::size_t max_bytes) {
    text = base::utf8::trim_white_space(text);
    if (text.size() > max_bytes) {
        std::size_t cut = max_bytes;
        // A continuation byte at the cut means the cut splits a character: back up to its start.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut);
    }
    return std::string(text);
}

// Fills what does not depend on the request or the renderer. The language and the graphics fields
// stay unset here, and the raw adapter list is kept so that complete_for_request can choose from
// it later.
CollectedDevice device_info_from_facts(const platform::device::DeviceFacts& facts) {
    CollectedDevice out;
    protocol::DeviceInfo& info = out.info;
    info.os_name = collected_text(facts.os.name, os_name_limit);
    info.os_display_version = collected_text(facts.os.display_version, os_display_version_limit);
    info.os_build = collected_text(facts.os.build, os_build_limit);
    info.cpu_arch = collected_text(std::string(build_arch), cpu_arch_limit);
    info.locale = collected_text(facts.locale, locale_limit);
    info.time_zone = collected_text(facts.time_zone, time_zone_limit);
    info.cpu_name = collected_text(facts.cpu.name, cpu_name_limit);
    info.cpu_cores = count(facts.cpu.cores);
    info.cpu_threads = count(facts.cpu.threads);
    // The shift divides by 1048576 and rounds down, turning bytes into MiB: 17179869184 bytes
    // become 16384.
    if (facts.ram_total_bytes) info.memory_mib = saturated<std::uint32_t>(*facts.ram_total_bytes >> 20);
    if (facts.display) {
        info.display_width = saturated<std::uint16_t>(facts.display->width);
        info.display_height = saturated<std::uint16_t>(facts.display->height);
        info.display_refresh = saturated<std::uint16_t>(facts.display->refresh_hz);
    }
    if (facts.disk_free_bytes) info.disk_free_mib = *facts.disk_free_bytes >> 20;
    info.disk_serial = collected_text(facts.disk_serial, disk_serial_limit);
    info.system_uuid = collected_text(facts.system_uuid, system_uuid_limit);
    info.mac_address = collected_text(facts.mac_address, mac_address_limit);
    out.adapters = facts.adapters;
    return out;
}

CollectedDevice collect_device_info(const platform::device::FactSources& sources) {
    return device_info_from_facts(platform::device::read_device_facts(sources));
}

protocol::DeviceInfo complete_for_request(const CollectedDevice& collected, const std::optional<RenderAdapter>& render,
                                          std::string_view language_code) {
    // Works on a copy, so the collected record stays unchanged and can serve later requests with
    // another language or adapter.
    protocol::DeviceInfo info = collected.info;
    info.language = std::string(language_code);
    if (render) {
        info.gpu_backend = truncate_trimmed(render->backend, gpu_backend_limit);
        info.gpu_name = truncate_trimmed(render->name, gpu_name_limit);
    }
    // With a renderer adapter that matches no entry, the entry chosen may describe another
    // adapter; its values are used all the same.
    if (const DisplayAdapterInfo* adapter = chosen_adapter(collected.adapters, render)) {
        // Tests presence, not content: a name set from the renderer stays even when it is empty,
        // and the adapter's description is used only without a renderer.
        if (!info.gpu_name) info.gpu_name = truncate_trimmed(adapter->description, gpu_name_limit);
        info.gpu_driver_version = sent_text(adapter->driver_version, gpu_driver_version_limit);
        info.gpu_memory = adapter->memory_mb;
        info.gpu_device_id = sent_text(adapter->pci_id, gpu_device_id_limit);
    }
    return info;
}

DeviceIdentitySlot& device_identity_slot() {
    // Never destroyed: the detached collector thread may still store its result while the process
    // exits, after static destructors have run.
    alignas(DeviceIdentitySlot) static unsigned char storage[sizeof(DeviceIdentitySlot)];
    // A local static is initialised once even when several threads arrive together, so all callers
    // share one slot.
    static DeviceIdentitySlot* const slot = std::construct_at(reinterpret_cast<DeviceIdentitySlot*>(storage));
    return *slot;
}

// Replaces an earlier record; when the lock yields no state, the new one is dropped without a
// report.
void store_collected_device(DeviceIdentitySlot& slot, CollectedDevice collected) {
    if (auto state = slot.lock()) (*state)->collected = std::move(collected);
}

void store_render_adapter(DeviceIdentitySlot& slot, RenderAdapter adapter) {
    if (auto state = slot.lock()) (*state)->render_adapter = std::move(adapter);
}

std::optional<protocol::DeviceInfo> device_info_for_request(std::string_view language_code, DeviceIdentitySlot& slot) {
    // `state` holds the lock until the return, so neither part can be replaced while the record is
    // being put together. A missing renderer adapter does not hold the request back.
    auto state = slot.lock();
    if (!state || !(*state)->collected) return std::nullopt;
    return complete_for_request(*(*state)->collected, (*state)->render_adapter, language_code);
}

// Both parameters are references: the sources must live until collection ends, and the slot until
// the result is stored.
void device_info_collector_thread(DeviceIdentitySlot& slot, const platform::device::FactSources& sources) {
    // Gathering takes a while; the lock is taken only to put the finished record in.
    CollectedDevice collected = collect_device_info(sources);
    store_collected_device(slot, std::move(collected));
}

std::string_view graphics_backend_name(GraphicsBackend backend) {
    switch (backend) {
        case GraphicsBackend::Empty: return "Empty";
        case GraphicsBackend::Vulkan: return "Vulkan";
        case GraphicsBackend::Metal: return "Metal";
        case GraphicsBackend::Dx12: return "Dx12";
        case GraphicsBackend::Gl: return "Gl";
        case GraphicsBackend::BrowserWebGpu: return "BrowserWebGpu";
    }
    // Reached only by a value outside the listed enumerators. With no default case in the switch,
    // a compiler can warn when a new enumerator is not handled.
    return "Empty";
}

}  // namespace tovik::core
