#include "core/device/device_info_plugin.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// In a child process that may start no thread at all (an unprivileged user whose process limit is
// reached), the collector's start fails with the system's reason and leaves the slot empty.
void start_collector_without_threads() {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(4);
    engine::log::Capture capture;
    {
        engine::App app;
        app.add_plugin(DeviceInfoPlugin());
        app.update();
    }
    const auto lines = capture.lines();
    for (const auto& line : lines)
        std::fprintf(stderr, "[%s] %s\n", engine::log::level_name(line.level).data(), line.text.c_str());
    std::_Exit(lines.size() == 1 && !device_info_for_request("en") ? 0 : 1);
}

TEST(DeviceInfoPluginDeathTest, a_refused_thread_is_one_warning_with_the_reason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_collector_without_threads(), ::testing::ExitedWithCode(0),
                "\\[warning\\] device-info: failed to start collector thread: [A-Za-z].*");
}

}  // namespace
}  // namespace tovik::core
