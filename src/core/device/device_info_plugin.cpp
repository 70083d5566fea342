/*
 * Fills the two parts of the process-wide device slot from two sides. A worker thread started at
 * start-up stores the collected record, while two update systems bring in the renderer's adapter:
 * one turns the renderer resource into a RenderAdapterInfo resource, the other copies that into
 * the slot. The sides share only the slot and may finish in either order, as each replaces its own
 * part under the lock.
 */
#include "core/device/device_info_plugin.hpp"

#include "engine/log/log.hpp"

namespace tovik::core {

void DeviceInfoPlugin::build(engine::App& app) {
    app.init_resource<DeviceCollectorThread>();
    app.add_systems(engine::Startup, spawn_collector);
    // Each waits for its resource and acts once: the frames between wake neither.
    app.add_systems(engine::Update, engine::system(insert_render_adapter_info).when_inputs_change());
    app.add_systems(engine::Update, engine::system(capture_render_adapter).when_inputs_change());
}

std::optional<RenderAdapterInfo> render_adapter_of(const engine::RendererInfo& renderer) {
    if (renderer.adapter.empty()) return std::nullopt;
    const std::string_view driver = renderer.driver;
    std::optional<GraphicsBackend> backend;
    // Matched by prefix because SDL has several such drivers, "opengl" and "opengles2" among them;
    // the other names must match in full.
    if (driver.starts_with("opengl")) backend = GraphicsBackend::Gl;
    else if (driver == "direct3d12") backend = GraphicsBackend::Dx12;
    else if (driver == "metal") backend = GraphicsBackend::Metal;
    else if (driver == "vulkan") backend = GraphicsBackend::Vulkan;
    if (!backend) return std::nullopt;
    return RenderAdapterInfo{renderer.adapter, *backend};
}

void insert_render_adapter_info(engine::Commands commands, std::optional<engine::Res<engine::RendererInfo>> renderer,
                                engine::Local<bool> done) {
    if (!renderer || *done) return;
    *done = true;
    // An unrecognised driver inserts nothing, so capture_render_adapter keeps waiting and the
    // slot's adapter stays none.
    if (auto adapter = render_adapter_of(**renderer)) commands.insert_resource(std::move(*adapter));
}

void spawn_collector(engine::ResMut<DeviceCollectorThread> owner) {
    platform::device::FactSources sources;
    // Taken on the calling thread before the worker exists, then moved into the closure, which
    // owns it for the thread's whole life.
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
