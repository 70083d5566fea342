#include "core/device/device_info_plugin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/log/log.hpp"

namespace tovik::core {
namespace {

// The collector runs on its own thread; wait for its one result, with a generous bound.
std::optional<protocol::DeviceInfo> wait_for_record() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
        if (auto info = device_info_for_request("en")) return info;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

TEST(DeviceInfoPlugin, collects_at_start_up_and_captures_the_first_render_adapter_only) {
    engine::App app;
    app.add_plugin(DeviceInfoPlugin());
    app.update();
    const auto collected = wait_for_record();
    ASSERT_TRUE(collected) << "the collector thread stored no record";
    EXPECT_FALSE(collected->gpu_backend) << "no renderer yet";

    app.world().insert_resource(RenderAdapterInfo{"NVIDIA GeForce RTX 3070", GraphicsBackend::Vulkan});
    app.update();
    app.world().insert_resource(RenderAdapterInfo{"llvmpipe", GraphicsBackend::Gl});
    app.update();
    const auto info = device_info_for_request("ja");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->gpu_backend, "Vulkan");
    EXPECT_EQ(info->gpu_name, "NVIDIA GeForce RTX 3070");
    EXPECT_EQ(info->language, "ja");
}

TEST(DeviceInfoPlugin, the_collector_has_finished_once_the_app_is_gone) {
    {
        engine::App app;
        app.add_plugin(DeviceInfoPlugin());
        app.update();
    }
    // No waiting here: the app's teardown joined the thread, so its record is already in the slot.
    EXPECT_TRUE(device_info_for_request("en")) << "the collector still ran after the app was gone";
}

TEST(RenderAdapterOf, names_the_renderers_back_end_as_the_record_does) {
    struct Case {
        engine::RendererInfo renderer;
        std::optional<GraphicsBackend> backend;  // none: no adapter info
    };
    const Case cases[] = {
        {{"opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"}, GraphicsBackend::Gl},
        {{"opengles2", "Mali-G52"}, GraphicsBackend::Gl},
        {{"direct3d12", "AMD Radeon RX 6700 XT"}, GraphicsBackend::Dx12},
        {{"metal", "Apple M2"}, GraphicsBackend::Metal},
        {{"vulkan", "NVIDIA GeForce RTX 3070"}, GraphicsBackend::Vulkan},
        // No back end of the record.
        {{"software", "CPU"}, std::nullopt},
        {{"direct3d11", "NVIDIA GeForce RTX 3070"}, std::nullopt},
        {{"direct3d", "NVIDIA GeForce RTX 3070"}, std::nullopt},
        // The driver named no adapter: an empty name would hide the adapter entries' description.
        {{"opengl", ""}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto adapter = render_adapter_of(c.renderer);
        ASSERT_EQ(adapter.has_value(), c.backend.has_value()) << c.renderer.driver << " " << c.renderer.adapter;
        if (!adapter) continue;
        EXPECT_EQ(adapter->backend, *c.backend) << c.renderer.driver;
        EXPECT_EQ(adapter->adapter_name, c.renderer.adapter) << c.renderer.driver;
    }
}

// Runs after the test above that wants no renderer in the slot: the slot is the process's.
TEST(DeviceInfoPlugin, the_window_layers_renderer_reaches_the_record_sent) {
    engine::App app;
    app.add_plugin(DeviceInfoPlugin());
    app.update();
    ASSERT_TRUE(wait_for_record()) << "the collector thread stored no record";
    app.world().insert_resource(engine::RendererInfo{"opengl", "  llvmpipe (LLVM 15.0.6, 256 bits) "});
    app.update();
    ASSERT_NE(app.world().resource<RenderAdapterInfo>(), nullptr);
    EXPECT_EQ(app.world().resource<RenderAdapterInfo>()->backend, GraphicsBackend::Gl);
    app.update();
    const auto info = device_info_for_request("en");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->gpu_backend, "Gl");
    EXPECT_EQ(info->gpu_name, "llvmpipe (LLVM 15.0.6, 256 bits)");

    // Looked at once: a later renderer changes nothing.
    app.world().insert_resource(engine::RendererInfo{"vulkan", "NVIDIA GeForce RTX 3070"});
    app.update();
    app.update();
    EXPECT_EQ(app.world().resource<RenderAdapterInfo>()->backend, GraphicsBackend::Gl);
}

TEST(DeviceInfoPlugin, a_renderer_without_a_back_end_of_the_record_inserts_nothing) {
    engine::App app;
    app.add_plugin(DeviceInfoPlugin());
    app.world().insert_resource(engine::RendererInfo{"software", ""});
    app.update();
    app.update();
    EXPECT_EQ(app.world().resource<RenderAdapterInfo>(), nullptr);
}

}  // namespace
}  // namespace tovik::core
