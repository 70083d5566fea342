// Idle cost of the window layer: CPU time per second of wall time while a hidden window runs the
// 250 ms low-power reactive mode on a private X server; and the frame rate of the continuous mode
// there, where presenting does not wait for a vertical blank.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "engine/window/plugin.hpp"
#include "tests/support/xvfb.hpp"

namespace {

using namespace std::chrono;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

void hidden_window_low_power_idle(benchmark::State& state) {
    tovik::testing::Xvfb server("1920x1080x24");
    if (!server.running()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    engine::Window window;
    window.visible = false;
    window.focused = false;
    window.decorations = false;
    window.resizable = false;
    engine::App app;
    app.add_plugins(engine::default_window_plugins().set(engine::WindowPlugin(window)));
    const auto low_power = engine::UpdateMode::reactive_low_power(milliseconds(250));
    app.insert_resource(engine::UpdateSettings{low_power, low_power});
    engine::WindowLoop loop(app);
    for (int i = 0; i < 3; ++i) loop.frame();  // start-up and window creation are not idle

    const auto measure = seconds(state.range(0));
    for (auto _ : state) {
        int frames = 0;
        double cpu0 = cpu_seconds();
        auto t0 = steady_clock::now();
        while (steady_clock::now() - t0 < measure) {
            loop.frame();
            ++frames;
        }
        double wall = duration<double>(steady_clock::now() - t0).count();
        double cpu = cpu_seconds() - cpu0;
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
        state.counters["frames_per_second"] = frames / wall;
    }
}
BENCHMARK(hidden_window_low_power_idle)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

void visible_window_continuous_frame_rate(benchmark::State& state) {
    tovik::testing::Xvfb server("1920x1080x24");
    if (!server.running()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    engine::Window window;
    window.decorations = false;
    engine::App app;
    app.add_plugins(engine::default_window_plugins().set(engine::WindowPlugin(window)));
    app.insert_resource(engine::UpdateSettings{engine::UpdateMode::continuous(), engine::UpdateMode::continuous()});
    engine::WindowLoop loop(app);
    for (int i = 0; i < 3; ++i) loop.frame();
    for (auto _ : state) {
        int frames = 0;
        auto t0 = steady_clock::now();
        while (steady_clock::now() - t0 < seconds(2)) {
            loop.frame();
            ++frames;
        }
        state.counters["frames_per_second"] = frames / duration<double>(steady_clock::now() - t0).count();
    }
}
BENCHMARK(visible_window_continuous_frame_rate)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
