// The collector's start in a process that may start no thread at all: a process limit is a POSIX
// resource limit, so these cases build on Linux only.
#include "core/device/device_info_plugin.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/log/log.hpp"

namespace tovik::core {
namespace {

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
