#pragma once
// Starts the device-record collector at start-up and captures the renderer's adapter once.
#include <optional>
#include <string>

#include "core/device_info.hpp"
#include "engine/app/app.hpp"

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

// Start-up: the collector on a detached thread "device-info"; a refused thread is logged and the
// slot stays empty for the run.
void spawn_collector();
// Update: copies the renderer's adapter into the slot on the first frame it exists, then never again.
void capture_render_adapter(std::optional<engine::Res<RenderAdapterInfo>> info, engine::Local<bool> done);

}  // namespace tovik::core
