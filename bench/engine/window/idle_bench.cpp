// Idle cost of the window layer: CPU time per second of wall time while a hidden window runs the
// 250 ms low-power reactive mode on a private X server; the frame rate of the continuous mode
// there, where presenting does not wait for a vertical blank; and a visible, focused window
// showing a login-screen-sized interface with one blinking caret in the continuous mode, against a
// bare SDL window that presented once and then only waits for events, in the same run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "engine/ui/ui_plugin.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"
#include "tests/engine/ui/login_like_tree.hpp"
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

// The floor: an SDL window with a renderer that drew one frame and then sleeps in SDL's event wait,
// as a program that has nothing to do does.
void bare_sdl_window_idle(benchmark::State& state) {
    tovik::testing::Xvfb server("1920x1080x24");
    if (!server.running() || SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (!renderer) {
        state.SkipWithError("no renderer");
    } else {
        SDL_SetRenderDrawColor(renderer, 40, 40, 48, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        const auto measure = seconds(state.range(0));
        for (auto _ : state) {
            double cpu0 = cpu_seconds();
            auto t0 = steady_clock::now();
            while (steady_clock::now() - t0 < measure) {
                SDL_Event e;
                SDL_WaitEventTimeout(&e, 100);
            }
            double wall = duration<double>(steady_clock::now() - t0).count();
            state.counters["cpu_percent_of_core"] = 100.0 * (cpu_seconds() - cpu0) / wall;
        }
        SDL_DestroyRenderer(renderer);
    }
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(bare_sdl_window_idle)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

// A caret that blinks as a focused text box's does, twice a second.
struct Caret {
    engine::Entity node;
    double next_toggle = 0.53;
};

void blink_caret(engine::World& world) {
    auto* caret = world.resource_mut_unmarked<Caret>();
    const auto* time = world.resource<engine::Time>();
    if (!caret || !time) return;
    const double now = duration<double>(time->elapsed()).count();
    if (now < caret->next_toggle) return;
    caret->next_toggle = now + 0.53;
    if (auto* v = world.get_mut<engine::ui::Visibility>(caret->node))
        *v = *v == engine::ui::Visibility::Hidden ? engine::ui::Visibility::Visible : engine::ui::Visibility::Hidden;
}

// The login screen at rest: visible and focused (the continuous mode), nothing moving but the caret.
void focused_login_like_screen_idle(benchmark::State& state) {
    tovik::testing::Xvfb server("1920x1080x24");
    if (!server.running()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    engine::Window window;
    window.decorations = false;
    window.resizable = false;
    window.resolution.width = 1280;
    window.resolution.height = 720;
    engine::App app;
    app.add_plugins(engine::default_window_plugins().set(engine::WindowPlugin(window)));
    app.add_plugin(engine::ui::UiPlugin{});
    // Under a bare X server no window manager hands out the focus: run the focused mode either way.
    app.insert_resource(engine::UpdateSettings{engine::UpdateMode::continuous(), engine::UpdateMode::continuous()});
    auto font = app.world().resource_mut<engine::ui::Fonts>()->load_file(std::string(TOVIK_SOURCE_DIR) +
                                                                         "/assets/fonts/Poppins/Poppins-SemiBold.ttf");
    if (!font) {
        state.SkipWithError("font missing");
        return;
    }
    app.world().spawn(engine::ui::Camera2d{});
    auto tree = engine::ui::fixtures::spawn_login_like_tree(app.world(), *font);
    engine::ui::Style bar;
    bar.position_type = engine::ui::PositionType::Absolute;
    bar.left = engine::ui::px(120);
    bar.top = engine::ui::px(40);
    bar.width = engine::ui::px(2);
    bar.height = engine::ui::px(20);
    engine::Entity caret = app.world().spawn(engine::ui::Node{bar}, engine::ui::BackgroundColor{{1, 1, 1, 1}},
                                             engine::ui::Visibility::Visible);
    app.world().add_child(tree.root, caret);
    app.insert_resource(Caret{caret});
    if (state.range(1) != 0) app.add_systems(engine::Update, blink_caret);
    engine::WindowLoop loop(app);
    for (int i = 0; i < 5; ++i) loop.frame();  // window, renderer, glyphs and the first layout

    const auto* renderer = app.world().resource<engine::Renderer>();
    const auto measure = seconds(state.range(0));
    for (auto _ : state) {
        int frames = 0;
        const std::uint64_t presents0 = renderer->presented_frames();
        double cpu0 = cpu_seconds();
        auto t0 = steady_clock::now();
        while (steady_clock::now() - t0 < measure) {
            loop.frame();
            ++frames;
        }
        double wall = duration<double>(steady_clock::now() - t0).count();
        state.counters["cpu_percent_of_core"] = 100.0 * (cpu_seconds() - cpu0) / wall;
        state.counters["frames_per_second"] = frames / wall;
        state.counters["presents_per_second"] = static_cast<double>(renderer->presented_frames() - presents0) / wall;
        state.counters["cpu_ms_per_present"] =
            renderer->presented_frames() > presents0
                ? 1000.0 * (cpu_seconds() - cpu0) / static_cast<double>(renderer->presented_frames() - presents0)
                : 0.0;
    }
}
// Second argument: whether the caret blinks.
BENCHMARK(focused_login_like_screen_idle)->Args({4, 0})->Args({4, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
