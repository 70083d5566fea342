#pragma once
// The device identity record: collected once per run off the frame loop, kept in one process-wide
// slot, completed with the interface language and the graphics adapter when the connection sends it.
// Nothing here logs, shows or stores the record.
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/device_facts.hpp"
#include "protocol/messages.hpp"

namespace tovik::core {

using platform::device::DisplayAdapterInfo;

// Removes Unicode white space at both ends, then cuts to at most max_bytes on a character boundary
// (a cut inside a multi-byte character moves back to its start; the result may be empty).
std::string truncate_trimmed(std::string_view text, std::size_t max_bytes);

// What the collector leaves in the slot: the record and, beside it, the display adapters.
struct CollectedDevice {
    protocol::DeviceInfo info;
    std::vector<DisplayAdapterInfo> adapters;
};

// The renderer's graphics back end and adapter name, captured once it has started.
struct RenderAdapter {
    std::string backend;
    std::string name;
};

// The record from raw facts: every text trimmed and cut to its limit (none when nothing remains),
// numbers saturated, byte counts in MiB; the fields filled at sending stay none.
CollectedDevice device_info_from_facts(const platform::device::DeviceFacts& facts);
// Reads every source and builds the record; never fails (a failed source leaves its fields none).
CollectedDevice collect_device_info(const platform::device::FactSources& sources = {});

// The copy sent to the server: the collected record with the language and the graphics fields.
protocol::DeviceInfo complete_for_request(const CollectedDevice& collected, const std::optional<RenderAdapter>& render,
                                          std::string_view language_code);

// A value behind a lock that is poisoned when a holder leaves by an exception: later holders are
// refused, so nobody reads or builds on a half-replaced value.
template <class T>
class Poisonable {
public:
    class Guard {
    public:
        Guard(Poisonable& owner) : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              lock_(std::move(other.lock_)),
              exceptions_(other.exceptions_) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }

    private:
        Poisonable* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    // The held value, or none when the lock is poisoned.
    std::optional<Guard> lock() {
        std::optional<Guard> guard(std::in_place, *this);
        if (poisoned_) return std::nullopt;
        return guard;
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;  // written and read only under mutex_
    T value_{};
};

struct DeviceIdentity {
    std::optional<CollectedDevice> collected;
    std::optional<RenderAdapter> render_adapter;
};
using DeviceIdentitySlot = Poisonable<DeviceIdentity>;

// The one slot of the process.
DeviceIdentitySlot& device_identity_slot();

// Replace one part of the slot; with a poisoned lock the value is dropped.
void store_collected_device(DeviceIdentitySlot& slot, CollectedDevice collected);
void store_render_adapter(DeviceIdentitySlot& slot, RenderAdapter adapter);

// A completed copy of the collected record; none before the collector has finished or when the
// lock is poisoned. The slot is not changed. `language_code` is the current interface language.
std::optional<protocol::DeviceInfo> device_info_for_request(std::string_view language_code,
                                                            DeviceIdentitySlot& slot = device_identity_slot());

// The collector thread's body: collects without holding the lock, then stores the result.
void device_info_collector_thread(DeviceIdentitySlot& slot = device_identity_slot(),
                                  const platform::device::FactSources& sources = {});

// The back end's name as the renderer's back-end identifiers are spelled.
enum class GraphicsBackend { Empty, Vulkan, Metal, Dx12, Gl, BrowserWebGpu };
std::string_view graphics_backend_name(GraphicsBackend backend);

}  // namespace tovik::core
