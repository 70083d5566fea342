#pragma once
// The window layer as a plug-in: SDL video, the windows of Window entities, input, the renderer of
// the primary window and the runner that drives the App's frames.
//
//   engine::App app;
//   engine::Window window;
//   window.title = "Example";
//   window.decorations = false;
//   app.add_plugins(engine::default_window_plugins().set(engine::WindowPlugin(window)));
//   return app.run().code();
//
// Each frame the runner waits as UpdateSettings asks (see update_mode.hpp), takes SDL's events
// (window changes into the Window components, input into resources and events, all before the
// frame's schedules run), runs the frame (a frame someone asked to redraw is cleared when drawing
// starts and presented after the render hooks; any other frame presents nothing, see renderer.hpp)
// and then applies the changes systems made to the Window components. The loop keeps to the
// display rate whether or not a frame is presented. Add the interface plug-in after this one.
//
// Resources: UpdateSettings, WakeUp, ClearColor, ButtonInput<KeyCode>, ButtonInput<MouseButton>;
// RendererInfo (with the renderer); main-thread only: NativeWindows, Renderer (once the primary
// window exists), SystemClipboard.
// Events: KeyboardInput, MouseButtonInput, MouseWheel, CursorMoved, CursorLeft,
// WindowCloseRequested, WindowClosed, WindowFocused.
#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/window/input.hpp"
#include "engine/window/keyboard.hpp"
#include "engine/window/update_mode.hpp"
#include "engine/window/wake.hpp"
#include "engine/window/window.hpp"

namespace engine {

enum class ExitCondition : std::uint8_t { OnAllClosed, DontExit };

class WindowPlugin final : public Plugin {
public:
    WindowPlugin() = default;
    explicit WindowPlugin(Window primary) : primary_window(std::move(primary)) {}

    std::optional<Window> primary_window = Window{};
    ExitCondition exit_condition = ExitCondition::OnAllClosed;
    bool close_when_requested = true;  // a close request from the system closes the window
    std::string video_driver;          // SDL's video driver; "offscreen" runs headless, with a software renderer
    bool keep_last_frame = false;      // keep a copy of each frame (Renderer::last_frame), for tests

    void build(App& app) override;
};

// The framework's default plug-ins followed by the window plug-in.
PluginGroup default_window_plugins();

// How a frame wait ended.
struct FrameWait {
    enum class End : std::uint8_t { NoWait, TimedOut, Event };
    End end = End::NoWait;
    LoopEvent by = LoopEvent::Window;  // with Event: the kind that ended it
};

// The kind of an SDL event for the frame loop; none for SDL's own bookkeeping events.
std::optional<LoopEvent> classify_event(const SDL_Event& event, std::uint32_t wake_event_type);

// Waits as a reactive mode asks: until the deadline, or until an event of a kind the mode reacts to
// arrives. Every event taken while waiting is appended to `taken` (none is lost). A continuous mode
// does not wait.
FrameWait wait_for_frame(const UpdateMode& mode, std::chrono::steady_clock::time_point deadline,
                         std::uint32_t wake_event_type, std::vector<SDL_Event>& taken);

// The runner: WindowPlugin installs it with App::set_runner; tests drive it frame by frame.
class WindowLoop {
public:
    explicit WindowLoop(App& app);
    ~WindowLoop();
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    // Waits for the frame (not before the first), runs it; false once the App asked to exit.
    bool frame();
    [[nodiscard]] AppExit run();
    const FrameWait& last_wait() const { return last_wait_; }

private:
    struct Cursors;
    void handle(const SDL_Event& event);
    void create_window(Entity e, Window& window);
    void sync_windows();
    void follow_drags();
    bool any_focused();
    bool dragging() const;

    App& app_;
    KeyboardMerger keyboard_;
    std::vector<SDL_Event> events_;
    // Events taken from SDL but left for the next frame, in their order (see frame()).
    std::vector<SDL_Event> carried_;
    std::vector<KeyboardInput> keys_;
    std::unique_ptr<Cursors> cursors_;
    Entity renderer_window_;
    std::chrono::steady_clock::time_point last_frame_start_{};
    std::chrono::nanoseconds display_period_{std::chrono::nanoseconds(16'666'667)};
    FrameWait last_wait_;
    bool started_ = false;
    // The world's tick when the windows were last made to match their components; 0 before.
    Tick synced_at_ = 0;
};

}  // namespace engine
