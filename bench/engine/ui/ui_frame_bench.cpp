// One frame of a login-screen-sized tree (about 300 nodes, 80 texts) drawn on the software
// renderer of SDL's offscreen driver: the layout (unchanged tree), picking and the draw pass; the
// layout of the whole tree on its own; a whole frame of the loop when nothing changed; and the
// resident memory of a process showing the tree against one showing a bare SDL window.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "engine/ui/ui_plugin.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"
#include "tests/engine/ui/login_like_tree.hpp"
#include "tests/support/xvfb.hpp"

namespace {

using namespace engine;
using namespace engine::ui;

struct Screen {
    App app;
    std::optional<WindowLoop> loop;
    bool ok = false;

    // The offscreen driver (a software renderer) unless `driver` names another.
    Screen(bool draw, const std::string& driver = "offscreen") {
        Window w;
        w.resizable = false;
        w.decorations = false;
        w.present_mode = PresentMode::AutoNoVsync;
        w.resolution.width = 1280;
        w.resolution.height = 720;
        WindowPlugin plugin(std::move(w));
        plugin.video_driver = driver;
        app.add_plugins(default_window_plugins().set(std::move(plugin)));
        app.add_plugin(UiPlugin{});
        // Frames one after the other, without the display's pacing: the cost of a frame is measured.
        app.insert_resource(UpdateSettings{UpdateMode::reactive(std::chrono::nanoseconds(0)),
                                           UpdateMode::reactive(std::chrono::nanoseconds(0))});
        auto font = app.world().resource_mut<Fonts>()->load_file(std::string(TOVIK_SOURCE_DIR) +
                                                                 "/assets/fonts/Poppins/Poppins-SemiBold.ttf");
        if (!font) return;
        if (draw) app.world().spawn(Camera2d{});
        fixtures::spawn_login_like_tree(app.world(), *font);
        loop.emplace(app);
        for (int i = 0; i < 3; ++i) loop->frame();  // glyphs and layout warmed up
        ok = true;
    }
    ~Screen() { loop.reset(); }
};

// With draw = false no camera exists, so the frame is the layout and picking alone.
void run_frames(benchmark::State& state, bool draw) {
    Screen screen(draw);
    if (!screen.ok) {
        state.SkipWithError("font missing");
        return;
    }
    for (auto _ : state) {
        // Every frame measured draws the whole tree, as a frame after a change does.
        if (auto* r = screen.app.world().resource_mut_unmarked<Renderer>()) r->request_redraw();
        screen.app.update();
    }
}
void BM_login_sized_frame(benchmark::State& state) { run_frames(state, true); }
void BM_login_sized_frame_without_drawing(benchmark::State& state) { run_frames(state, false); }
BENCHMARK(BM_login_sized_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_login_sized_frame_without_drawing)->Unit(benchmark::kMillisecond);

// The layout of the whole tree: the window's width alternates by a pixel, so every node is laid out
// again (no camera: nothing is drawn).
void BM_login_sized_full_layout(benchmark::State& state) {
    Screen screen(false);
    if (!screen.ok) {
        state.SkipWithError("font missing");
        return;
    }
    World& world = screen.app.world();
    auto window = *Query<Entity, With<PrimaryWindow>>(world).single();
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        world.get_mut<Window>(window)->resolution.width = wide ? 1281.0f : 1280.0f;
        ui_layout_system(world);
    }
}
BENCHMARK(BM_login_sized_full_layout)->Unit(benchmark::kMillisecond);

// A whole frame of the loop (events, schedules, drawing, presenting) when nothing changed.
void BM_login_sized_frame_nothing_changed(benchmark::State& state) {
    Screen screen(true);
    if (!screen.ok) {
        state.SkipWithError("font missing");
        return;
    }
    const auto* counters = screen.app.world().resource<UiFrameCounters>();
    const auto* renderer = screen.app.world().resource<Renderer>();
    const std::uint64_t layouts0 = counters->layouts, draws0 = counters->draws;
    const std::uint64_t presents0 = renderer->presented_frames();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        screen.loop->frame();
        ++frames;
    }
    state.counters["layouts_per_frame"] = static_cast<double>(counters->layouts - layouts0) / frames;
    state.counters["draws_per_frame"] = static_cast<double>(counters->draws - draws0) / frames;
    state.counters["presents_per_frame"] = static_cast<double>(renderer->presented_frames() - presents0) / frames;
}
BENCHMARK(BM_login_sized_frame_nothing_changed)->Unit(benchmark::kMicrosecond);

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        std::getline(status, key);
    }
    return -1;
}

// Runs `body` in a child process and returns the resident memory it reports, in KiB.
template <class F>
long resident_in_child(F body) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const long kib = body();
        [[maybe_unused]] auto n = ::write(fds[1], &kib, sizeof kib);
        ::_exit(0);
    }
    ::close(fds[1]);
    long kib = -1;
    if (pid < 0 || ::read(fds[0], &kib, sizeof kib) != sizeof kib) kib = -1;
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return kib;
}

// Resident memory on a private X server with the default renderer: the tree shown and settled,
// against an SDL window with a renderer that presented one frame. Each is measured in a child
// forked before this process started SDL, so both start from the same pages.
void BM_resident_memory_against_bare_window(benchmark::State& state) {
    tovik::testing::Xvfb server("1920x1080x24");
    if (!server.running()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    for (auto _ : state) {
        const long bare = resident_in_child([] {
            if (SDL_Init(SDL_INIT_VIDEO) != 0) return -1L;
            SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                             SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
            SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
            if (!r) return -1L;
            for (int i = 0; i < 10; ++i) {
                SDL_Event e;
                while (SDL_PollEvent(&e) == 1) {}
                SDL_RenderClear(r);
                SDL_RenderPresent(r);
            }
            return resident_kib();
        });
        const long screen = resident_in_child([] {
            Screen s(true, "");
            for (int i = 0; i < 10; ++i) s.loop->frame();
            return s.ok ? resident_kib() : -1L;
        });
        state.counters["bare_window_rss_kib"] = static_cast<double>(bare);
        state.counters["screen_rss_kib"] = static_cast<double>(screen);
        state.counters["ratio"] = bare > 0 ? static_cast<double>(screen) / static_cast<double>(bare) : 0.0;
    }
}
BENCHMARK(BM_resident_memory_against_bare_window)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
