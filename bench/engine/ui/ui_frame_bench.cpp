// One frame of a login-screen-sized tree (about 300 nodes, 80 texts) drawn on the software
// renderer of SDL's offscreen driver: the layout (unchanged tree), picking and the draw pass.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/ui/ui_plugin.hpp"
#include "engine/window/plugin.hpp"
#include "tests/engine/ui/login_like_tree.hpp"

namespace {

using namespace engine;
using namespace engine::ui;

// With draw = false no camera exists, so the frame is the layout and picking alone.
void run_frames(benchmark::State& state, bool draw) {
  App app;
  Window w;
  w.resizable = false;
  w.decorations = false;
  w.present_mode = PresentMode::AutoNoVsync;
  WindowPlugin plugin(std::move(w));
  plugin.video_driver = "offscreen";
  app.add_plugins(default_window_plugins().set(std::move(plugin)));
  app.add_plugin(UiPlugin{});
  auto font = app.world().resource_mut<Fonts>()->load_file(std::string(TOVIK_SOURCE_DIR) +
                                                           "/assets/fonts/Poppins/Poppins-SemiBold.ttf");
  if (!font) {
    state.SkipWithError("font missing");
    return;
  }
  if (draw) app.world().spawn(Camera2d{});
  fixtures::spawn_login_like_tree(app.world(), *font);
  WindowLoop loop(app);
  for (int i = 0; i < 3; ++i) loop.frame();  // glyphs and layout warmed up
  for (auto _ : state) {
    app.update();
  }
}
void BM_login_sized_frame(benchmark::State& state) { run_frames(state, true); }
void BM_login_sized_frame_without_drawing(benchmark::State& state) { run_frames(state, false); }
BENCHMARK(BM_login_sized_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_login_sized_frame_without_drawing)->Unit(benchmark::kMillisecond);

}  // namespace
