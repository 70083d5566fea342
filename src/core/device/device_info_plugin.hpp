#pragma once
// Starts the device-record collector at start-up and captures the renderer's adapter once.
#include <optional>
#include <string>

#include "core/device/device_info.hpp"
#include "engine/app/app.hpp"
#include "engine/app/thread.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/window/renderer.hpp"

namespace tovik::core {

// The renderer's adapter, inserted as a resource by the code that starts the renderer once it
// knows which adapter and back end it got.
struct RenderAdapterInfo {
    std::string adapter_name;
    GraphicsBackend backend = GraphicsBackend::Empty;
};

struct DeviceInfoPlugin : engine::Plugin {
    void build(engine::App& app) override;
};

// The collector thread. The slot it fills is process-wide and goes with the process's static
// teardown, so the thread is joined when the app's resources are dropped, before that teardown.
struct DeviceCollectorThread {
    engine::WorkerThread thread;
};

// Start-up: the collector on its own thread "device-info", kept in `owner`; a refused thread is
// logged and the slot stays empty for the run.
void spawn_collector(engine::ResMut<DeviceCollectorThread> owner);
// The window layer's renderer as the record names it: SDL's OpenGL drivers are "Gl", its Direct3D 12,
// Metal and Vulkan ones the like. None when the driver is not one of the record's back ends
// (software, Direct3D 9 and 11) or names no adapter: the record's adapter entries then describe the
// adapter, as they do before any renderer exists.
[[nodiscard]] std::optional<RenderAdapterInfo> render_adapter_of(const engine::RendererInfo& renderer);
// Update: inserts RenderAdapterInfo from the window layer's renderer on the first frame it exists,
// then never looks again.
void insert_render_adapter_info(engine::Commands commands, std::optional<engine::Res<engine::RendererInfo>> renderer,
                                engine::Local<bool> done);
// Update: copies the renderer's adapter into the slot on the first frame it exists, then never again.
void capture_render_adapter(std::optional<engine::Res<RenderAdapterInfo>> info, engine::Local<bool> done);

}  // namespace tovik::core
