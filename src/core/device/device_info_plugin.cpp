#include "core/device/device_info_plugin.hpp"

#include "engine/log/log.hpp"

namespace tovik::core {

void DeviceInfoPlugin::build(engine::App& app) {
    app.init_resource<DeviceCollectorThread>();
    app.add_systems(engine::Startup, spawn_collector);
    app.add_systems(engine::Update, capture_render_adapter);
}

void spawn_collector(engine::ResMut<DeviceCollectorThread> owner) {
    platform::device::FactSources sources;
    sources.env = platform::device::environment_snapshot();
    auto started = engine::spawn_named("device-info", [sources = std::move(sources)] {
        device_info_collector_thread(device_identity_slot(), sources);
    });
    if (!started) {
        engine::log::warn("device-info: failed to start collector thread: {}", started.error());
        return;
    }
    owner->thread = std::move(*started);
}

void capture_render_adapter(std::optional<engine::Res<RenderAdapterInfo>> info, engine::Local<bool> done) {
    if (!info || *done) return;
    // Set first, so that whatever happens below the capture is never tried again.
    *done = true;
    RenderAdapter adapter{std::string(graphics_backend_name((*info)->backend)), (*info)->adapter_name};
    store_render_adapter(device_identity_slot(), std::move(adapter));
}

}  // namespace tovik::core
