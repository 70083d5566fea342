#include <array>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "engine/log/log.hpp"
#include "engine/window/clipboard.hpp"
#include "engine/window/native.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"

namespace engine {

namespace {

// A window written by an SDL event: marked changed only when something is written through it.
struct WindowWrite {
    World& world;
    Entity entity;
    Window* operator->() { return world.get_mut<Window>(entity); }
};

// SDL's lifetime as a resource: inserted first, so the world drops it after the windows and the
// renderer that need it.
class SdlContext {
public:
    SdlContext(bool ok, WakeUp wake, std::string driver)
        : ok_(ok), wake_(std::move(wake)), driver_(std::move(driver)) {}
    SdlContext(SdlContext&& o) noexcept
        : ok_(std::exchange(o.ok_, false)), wake_(o.wake_), driver_(std::move(o.driver_)) {}
    SdlContext& operator=(SdlContext&& o) noexcept {
        std::swap(ok_, o.ok_);
        std::swap(wake_, o.wake_);
        std::swap(driver_, o.driver_);
        return *this;
    }
    ~SdlContext() {
        if (!ok_) return;
        wake_.close();
        SDL_Quit();
    }
    bool ok() const { return ok_; }
    bool headless() const { return driver_ == "offscreen"; }

private:
    bool ok_;
    WakeUp wake_;
    std::string driver_;
};

struct LoopSettings {
    ExitCondition exit_condition = ExitCondition::OnAllClosed;
    bool close_when_requested = true;
    bool keep_last_frame = false;
};

void close_requested_windows(EventReader<WindowCloseRequested> requests, Commands commands) {
    for (const auto& r : requests.read()) commands.entity(r.window).despawn();
}

void exit_when_all_closed(Query<Entity, With<Window>> windows, EventWriter<AppExit> exit) {
    if (windows.is_empty()) exit.send(AppExit::success());
}

std::optional<MouseButton> mouse_button(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return MouseButton::Left;
        case SDL_BUTTON_RIGHT: return MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
        case SDL_BUTTON_X1: return MouseButton::Back;
        case SDL_BUTTON_X2: return MouseButton::Forward;
        default: return std::nullopt;
    }
}

SDL_SystemCursor sdl_cursor(SystemCursor c) {
    switch (c) {
        case SystemCursor::Pointer: return SDL_SYSTEM_CURSOR_HAND;
        case SystemCursor::Text: return SDL_SYSTEM_CURSOR_IBEAM;
        case SystemCursor::Default: break;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

int position_x(const WindowPosition& p) {
    if (p.kind == WindowPosition::Kind::Centered) return SDL_WINDOWPOS_CENTERED;
    if (p.kind == WindowPosition::Kind::Automatic) return SDL_WINDOWPOS_UNDEFINED;
    return p.x;
}
int position_y(const WindowPosition& p) {
    if (p.kind == WindowPosition::Kind::Centered) return SDL_WINDOWPOS_CENTERED;
    if (p.kind == WindowPosition::Kind::Automatic) return SDL_WINDOWPOS_UNDEFINED;
    return p.y;
}

int logical(float v) { return static_cast<int>(v + 0.5f); }

// Whether SDL tries its OpenGL renderer first: as the hint says, or as the first accelerated one.
bool opengl_renderer_first() {
    if (const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER); hint && *hint)
        return std::string_view(hint) == "opengl";
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED)) continue;
        return std::string_view(info.name) == "opengl";
    }
    return false;
}

}  // namespace

struct WindowLoop::Cursors {
    struct Free {
        void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
    };
    std::array<std::unique_ptr<SDL_Cursor, Free>, 3> cursors;
    SDL_Cursor* get(SystemCursor c) {
        auto& slot = cursors[static_cast<std::size_t>(c)];
        if (!slot) slot.reset(SDL_CreateSystemCursor(sdl_cursor(c)));
        return slot.get();
    }
};

void WindowPlugin::build(App& app) {
    if (!video_driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, video_driver.c_str());
    // Headless frames are drawn in memory: SDL would otherwise back the window surface with a GPU
    // texture (and load a GL driver) even under the software renderer.
    if (video_driver == "offscreen") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A close request must reach the application as a window event, which may keep the window
    // open; SDL would otherwise also post a quit of its own.
    SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
    if (primary_window && !primary_window->name.empty()) {
        SDL_SetHint(SDL_HINT_APP_NAME, primary_window->name.c_str());
        // SDL takes the X window class from the environment only; one set by the user wins.
        SDL_setenv("SDL_VIDEO_X11_WMCLASS", primary_window->name.c_str(), 0);
    }
    bool ok = SDL_Init(SDL_INIT_VIDEO) == 0;
    WakeUp wake;
    if (!ok) {
        log::error("SDL video could not start: {}", SDL_GetError());
    } else {
        // SDL turns text input on at start; it stays off until a text field asks for it.
        SDL_StopTextInput();
        wake = WakeUp::open(SDL_RegisterEvents(1));
    }
    std::string driver = ok && SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : video_driver;
    app.insert_non_send_resource(SdlContext(ok, wake, driver));
    app.insert_resource(LoopSettings{exit_condition, close_when_requested, keep_last_frame});
    app.insert_resource(wake);
    app.init_resource<UpdateSettings>();
    app.init_resource<ClearColor>();
    app.init_resource<ButtonInput<KeyCode>>();
    app.init_resource<ButtonInput<MouseButton>>();
    app.insert_non_send_resource(NativeWindows{});
    app.insert_non_send_resource(SystemClipboard{std::make_shared<SdlClipboard>()});
    app.add_event<KeyboardInput>()
        .add_event<MouseButtonInput>()
        .add_event<MouseWheel>()
        .add_event<CursorMoved>()
        .add_event<CursorLeft>()
        .add_event<WindowCloseRequested>()
        .add_event<WindowClosed>()
        .add_event<WindowFocused>();
    if (primary_window) app.world().spawn(*primary_window, PrimaryWindow{});

    // Both follow only their events and the windows.
    if (close_when_requested && exit_condition == ExitCondition::OnAllClosed) {
        app.add_systems(PostUpdate, chain(close_requested_windows, exit_when_all_closed).when_inputs_change());
    } else if (close_when_requested) {
        app.add_systems(PostUpdate, system(close_requested_windows).when_inputs_change());
    } else if (exit_condition == ExitCondition::OnAllClosed) {
        app.add_systems(PostUpdate, system(exit_when_all_closed).when_inputs_change());
    }
    app.add_render_hook([](World& world) {
        auto* renderer = world.resource_mut_unmarked<Renderer>();
        const auto* color = world.resource<ClearColor>();
        if (renderer && color) renderer->begin_frame(*color);
    });
    app.set_runner([](App& a) {
        WindowLoop loop(a);
        return loop.run();
    });
}

PluginGroup default_window_plugins() { return default_plugins().add(WindowPlugin()); }

std::optional<LoopEvent> classify_event(const SDL_Event& e, std::uint32_t wake_type) {
    if (wake_type != 0 && e.type == wake_type) return LoopEvent::User;
    if (e.type >= SDL_USEREVENT && e.type < SDL_LASTEVENT) return LoopEvent::User;
    switch (e.type) {
        case SDL_POLLSENTINEL: return std::nullopt;
        case SDL_QUIT:
        case SDL_WINDOWEVENT:
        case SDL_SYSWMEVENT:
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTEDITING:
        case SDL_TEXTEDITING_EXT:
        case SDL_TEXTINPUT:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPBEGIN:
        case SDL_DROPCOMPLETE: return LoopEvent::Window;
        default: return LoopEvent::Device;
    }
}

FrameWait wait_for_frame(const UpdateMode& mode, std::chrono::steady_clock::time_point deadline,
                         std::uint32_t wake_type, std::vector<SDL_Event>& taken) {
    using namespace std::chrono;
    if (mode.is_continuous()) return FrameWait{FrameWait::End::NoWait, LoopEvent::Window};
    for (;;) {
        auto now = steady_clock::now();
        if (now >= deadline) return FrameWait{FrameWait::End::TimedOut, LoopEvent::Window};
        auto ms = ceil<milliseconds>(deadline - now).count();
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, static_cast<int>(std::min<long long>(ms, 1'000'000))) != 1) continue;
        taken.push_back(e);
        auto kind = classify_event(e, wake_type);
        if (kind && mode.ends_wait(*kind)) return FrameWait{FrameWait::End::Event, *kind};
    }
}

WindowLoop::WindowLoop(App& app) : app_(app), cursors_(std::make_unique<Cursors>()) {}
WindowLoop::~WindowLoop() = default;

bool WindowLoop::any_focused() {
    for (auto [e, w] : Query<Entity, const Window>(app_.world())) {
        (void)e;
        if (w.focused) return true;
    }
    return false;
}

bool WindowLoop::dragging() const {
    const auto* natives = app_.world().resource<NativeWindows>();
    if (!natives) return false;
    for (auto& [e, n] : natives->windows_)
        if (n->drag) return true;
    return false;
}

AppExit WindowLoop::run() {
    const auto* sdl = app_.world().resource<SdlContext>();
    if (!sdl || !sdl->ok()) {
        log::error("the window layer has no video: the frame loop cannot run");
        return AppExit::error(1);
    }
    while (frame()) {}
    return app_.exit_requested().value_or(AppExit::success());
}

bool WindowLoop::frame() {
    using namespace std::chrono;
    World& world = app_.world();
    const auto* sdl = world.resource<SdlContext>();
    if (!sdl || !sdl->ok()) return false;
    const WakeUp* wake = world.resource<WakeUp>();
    const std::uint32_t wake_type = wake ? wake->event_type() : 0;

    events_.clear();
    events_.swap(carried_);
    if (!started_) {
        started_ = true;
        sync_windows();  // the windows that exist before start-up are there for its systems
    } else if (!events_.empty()) {
        // Events left over from the last frame are due now.
        last_wait_ = FrameWait{FrameWait::End::NoWait, LoopEvent::Window};
    } else {
        const auto* settings = world.resource<UpdateSettings>();
        UpdateMode mode = settings ? settings->mode(any_focused()) : UpdateMode::continuous();
        // A window being dragged follows the pointer every frame.
        if (dragging()) mode = UpdateMode::continuous();
        if (mode.is_continuous()) {
            // Vsync does not throttle everywhere (a virtual X server presents at once): never faster
            // than the display.
            auto earliest = last_frame_start_ + display_period_;
            if (steady_clock::now() < earliest) std::this_thread::sleep_until(earliest);
        }
        last_wait_ = wait_for_frame(mode, last_frame_start_ + mode.wait, wake_type, events_);
    }
    last_frame_start_ = steady_clock::now();
    SDL_Event e;
    while (SDL_PollEvent(&e) == 1) events_.push_back(e);

    // The tables are marked only when they change: a gated system reading them sleeps otherwise.
    if (auto* keys = world.resource_mut_unmarked<ButtonInput<KeyCode>>(); keys && keys->clear())
        world.resource_mut<ButtonInput<KeyCode>>();
    if (auto* buttons = world.resource_mut_unmarked<ButtonInput<MouseButton>>(); buttons && buttons->clear())
        world.resource_mut<ButtonInput<MouseButton>>();
    keys_.clear();
    // A command key (Tab, Enter, Escape...) is the last keyboard event of its frame, and the first
    // unless nothing came before it: what the frame makes of it (the focus moved to the next box, a
    // form sent) is in place before the keys after it arrive, and the text typed before it is in its
    // box when it acts. A password manager's "name, Tab, password, Enter" typed in one go, or a
    // fast typist during a slow frame, loses nothing. The rest waits for the next frame.
    std::size_t handled = 0;
    bool keyed = false;
    while (handled < events_.size()) {
        const SDL_Event& ev = events_[handled];
        const bool command = is_command_key_press(ev);
        if (command && keyed) break;
        handle(ev);
        ++handled;
        if (command) break;
        keyed = keyed || ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP || ev.type == SDL_TEXTINPUT ||
                ev.type == SDL_TEXTEDITING || ev.type == SDL_TEXTEDITING_EXT;
    }
    carried_.assign(events_.begin() + static_cast<std::ptrdiff_t>(handled), events_.end());
    keyboard_.flush(keys_);
    for (auto& k : keys_) world.send_event(std::move(k));
    if (auto* renderer = world.resource_mut_unmarked<Renderer>()) {
        const Window* w = world.get<Window>(renderer_window_);
        renderer->set_presenting(w && w->visible && !w->minimized);
    }

    app_.update();
    if (auto* renderer = world.resource_mut_unmarked<Renderer>()) renderer->end_frame();
    sync_windows();
    follow_drags();
    return !app_.exit_requested().has_value();
}

void WindowLoop::handle(const SDL_Event& ev) {
    World& world = app_.world();
    auto* natives = world.resource_mut_unmarked<NativeWindows>();
    if (!natives) return;
    auto window_of = [&](std::uint32_t id) { return natives->entity_of(id); };

    switch (ev.type) {
        case SDL_QUIT:
            // A quit from the system (a signal, the session ending) is a close request to every window.
            for (auto& [ent, n] : natives->windows_) world.send_event(WindowCloseRequested{ent});
            return;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // What the render targets held is gone, the kept frame with it.
            if (auto* r = world.resource_mut_unmarked<Renderer>()) r->forget_frame();
            return;
        case SDL_WINDOWEVENT: {
            Entity ent = window_of(ev.window.windowID);
            // Marked changed only by the events below that write it: an exposure or the pointer
            // entering changes nothing the frame reads.
            const Window* shown = world.get<Window>(ent);
            auto it = natives->windows_.find(ent);
            if (!shown || it == natives->windows_.end()) return;
            WindowWrite w{world, ent};
            Window& applied = it->second->applied;
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_CLOSE: world.send_event(WindowCloseRequested{ent}); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST: {
                    bool focused = ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    w->focused = applied.focused = focused;
                    if (!focused) {
                        // Keys and buttons released while another window has the focus never reach us.
                        if (auto* keys = world.resource_mut_unmarked<ButtonInput<KeyCode>>();
                            keys && keys->release_all())
                            world.resource_mut<ButtonInput<KeyCode>>();
                        if (auto* b = world.resource_mut_unmarked<ButtonInput<MouseButton>>(); b && b->release_all())
                            world.resource_mut<ButtonInput<MouseButton>>();
                    }
                    world.send_event(WindowFocused{ent, focused});
                    break;
                }
                case SDL_WINDOWEVENT_SHOWN: w->visible = applied.visible = true; break;
                case SDL_WINDOWEVENT_HIDDEN: w->visible = applied.visible = false; break;
                case SDL_WINDOWEVENT_MINIMIZED: w->minimized = applied.minimized = true; break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED: w->minimized = applied.minimized = false; break;
                case SDL_WINDOWEVENT_MOVED:
                    w->position = applied.position = WindowPosition::at(ev.window.data1, ev.window.data2);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    w->resolution.width = applied.resolution.width = static_cast<float>(ev.window.data1);
                    w->resolution.height = applied.resolution.height = static_cast<float>(ev.window.data2);
                    if (renderer_window_ == ent) {
                        if (const auto* r = world.resource<Renderer>(); r && ev.window.data1 > 0) {
                            float scale =
                                static_cast<float>(r->output_size().first) / static_cast<float>(ev.window.data1);
                            w->resolution.scale_factor = applied.resolution.scale_factor = scale;
                        }
                    }
                    break;
                }
                case SDL_WINDOWEVENT_LEAVE:
                    w->cursor_x.reset();
                    w->cursor_y.reset();
                    world.send_event(CursorLeft{ent});
                    break;
                default: break;
            }
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    // The server may have dropped what the window showed: the next frame is drawn whole.
                    if (ent == renderer_window_)
                        if (auto* r = world.resource_mut_unmarked<Renderer>()) r->request_redraw();
                    break;
                default: break;
            }
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (auto* keys = world.resource_mut_unmarked<ButtonInput<KeyCode>>()) {
                KeyCode code = key_code_from_scancode(ev.key.keysym.scancode);
                if (ev.type == SDL_KEYDOWN ? keys->press(code) : keys->release(code))
                    world.resource_mut<ButtonInput<KeyCode>>();
            }
            keyboard_.feed(ev, SDL_IsTextInputActive() == SDL_TRUE, window_of(ev.key.windowID), keys_);
            return;
        case SDL_TEXTINPUT: keyboard_.feed(ev, true, window_of(ev.text.windowID), keys_); return;
        case SDL_MOUSEMOTION: {
            Entity ent = window_of(ev.motion.windowID);
            const auto x = static_cast<float>(ev.motion.x), y = static_cast<float>(ev.motion.y);
            if (const Window* w = world.get<Window>(ent); w && (w->cursor_x != x || w->cursor_y != y)) {
                Window* moved = world.get_mut<Window>(ent);
                moved->cursor_x = x;
                moved->cursor_y = y;
            }
            world.send_event(CursorMoved{ent, static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)});
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            auto b = mouse_button(ev.button.button);
            if (!b) return;
            bool down = ev.type == SDL_MOUSEBUTTONDOWN;
            if (auto* buttons = world.resource_mut_unmarked<ButtonInput<MouseButton>>()) {
                if (down ? buttons->press(*b) : buttons->release(*b)) world.resource_mut<ButtonInput<MouseButton>>();
            }
            world.send_event(MouseButtonInput{*b, down ? ButtonState::Pressed : ButtonState::Released,
                                              window_of(ev.button.windowID)});
            return;
        }
        case SDL_MOUSEWHEEL: {
            // SDL reports wheel steps (fractional on smooth devices); it has no pixel deltas.
            float flip = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            world.send_event(MouseWheel{MouseScrollUnit::Line, ev.wheel.preciseX * flip, ev.wheel.preciseY * flip,
                                        window_of(ev.wheel.windowID)});
            return;
        }
        default: return;
    }
}

void WindowLoop::create_window(Entity e, Window& w) {
    World& world = app_.world();
    auto* natives = world.resource_mut_unmarked<NativeWindows>();
    const auto* sdl = world.resource<SdlContext>();
    // A renderer that needs a window of another kind (an OpenGL one, SDL's first choice here) has
    // SDL destroy the window and make it again, after the server mapped it. The window that gets
    // the renderer is made of that kind at once and stays hidden until it has the renderer: the
    // server maps one window, once.
    const bool gets_renderer =
        (world.has<PrimaryWindow>(e) || renderer_window_.is_null()) && !world.has_resource<Renderer>();
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= w.visible && !gets_renderer ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (gets_renderer && !(sdl && sdl->headless()) && opengl_renderer_first()) flags |= SDL_WINDOW_OPENGL;
    if (w.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (!w.decorations) flags |= SDL_WINDOW_BORDERLESS;
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, w.focused ? "0" : "1");
    SDL_Window* raw = SDL_CreateWindow(w.title.c_str(), position_x(w.position), position_y(w.position),
                                       logical(w.resolution.width), logical(w.resolution.height), flags);
    if (!raw) {
        log::error("window \"{}\" could not be created: {}", w.title, SDL_GetError());
        return;
    }
    auto native = std::make_unique<NativeWindow>();
    native->window_.reset(raw);
    native->id_ = SDL_GetWindowID(raw);
    SDL_SetWindowMinimumSize(raw, logical(w.min_width), logical(w.min_height));

    if (gets_renderer) {
        auto renderer = Renderer::create(raw, w.present_mode == PresentMode::AutoVsync, sdl && sdl->headless());
        if (renderer) {
            const auto* settings = world.resource<LoopSettings>();
            renderer->set_keep_last_frame(settings && settings->keep_last_frame);
            auto [pw, ph] = renderer->output_size();
            (void)ph;
            if (pw > 0 && w.resolution.width > 0)
                w.resolution.scale_factor = static_cast<float>(pw) / w.resolution.width;
            world.insert_resource(renderer->info());
            world.insert_non_send_resource(std::move(*renderer));
            renderer_window_ = e;
        }
        if (w.visible) SDL_ShowWindow(raw);
    }
    if (w.visible && w.focused) SDL_RaiseWindow(raw);
    int display = SDL_GetWindowDisplayIndex(raw);
    SDL_DisplayMode mode{};
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        display_period_ = std::chrono::nanoseconds(1'000'000'000LL / mode.refresh_rate);
    native->applied = w;
    natives->windows_[e] = std::move(native);
    // Marked only when a window comes or goes: a system waiting for its native window can sleep.
    world.resource_mut<NativeWindows>();
}

void WindowLoop::sync_windows() {
    World& world = app_.world();
    auto* natives = world.resource_mut_unmarked<NativeWindows>();
    if (!natives) return;
    // Nothing to apply while no window or cursor icon was written, added or removed since the last
    // pass (writes made at the tick of that pass included: a tick moves only when a system runs).
    auto touched = [&](const StorageBase* s) {
        return s && (s->latest_change() >= synced_at_ || s->latest_removal() >= synced_at_);
    };
    if (synced_at_ != 0 && !touched(world.find_storage<Window>()) && !touched(world.find_storage<CursorIcon>()))
        return;
    synced_at_ = world.change_tick();

    // Windows whose entity (or component) is gone close.
    for (auto it = natives->windows_.begin(); it != natives->windows_.end();) {
        if (world.get<Window>(it->first)) {
            ++it;
            continue;
        }
        Entity gone = it->first;
        if (gone == renderer_window_) {
            // Other resources may hold textures of the renderer, and the renderer needs its window:
            // both stay, hidden and idle, until the world drops them in reverse order of insertion.
            SDL_HideWindow(it->second->sdl());
            if (auto* r = world.resource_mut_unmarked<Renderer>()) r->set_presenting(false);
            renderer_window_ = Entity::null();
            natives->retired_.push_back(std::move(it->second));
        }
        it = natives->windows_.erase(it);
        world.resource_mut<NativeWindows>();
        world.send_event(WindowClosed{gone});
    }

    std::vector<Entity> entities;
    for (auto [e, w] : Query<Entity, const Window>(world)) {
        (void)w;
        entities.push_back(e);
    }
    for (Entity e : entities) {
        auto it = natives->windows_.find(e);
        if (it == natives->windows_.end()) {
            create_window(e, *world.get_mut<Window>(e));
            continue;
        }
        NativeWindow& n = *it->second;
        const Window& w = *world.get<Window>(e);
        Window& a = n.applied;
        SDL_Window* s = n.sdl();
        if (w.title != a.title) SDL_SetWindowTitle(s, w.title.c_str());
        if (w.resolution.width != a.resolution.width || w.resolution.height != a.resolution.height)
            SDL_SetWindowSize(s, logical(w.resolution.width), logical(w.resolution.height));
        if (w.resizable != a.resizable) SDL_SetWindowResizable(s, w.resizable ? SDL_TRUE : SDL_FALSE);
        if (w.decorations != a.decorations) SDL_SetWindowBordered(s, w.decorations ? SDL_TRUE : SDL_FALSE);
        if (w.min_width != a.min_width || w.min_height != a.min_height)
            SDL_SetWindowMinimumSize(s, logical(w.min_width), logical(w.min_height));
        if (!(w.position == a.position)) SDL_SetWindowPosition(s, position_x(w.position), position_y(w.position));
        if (w.visible != a.visible) {
            if (w.visible) {
                SDL_ShowWindow(s);
            } else {
                SDL_HideWindow(s);
            }
        }
        if (w.present_mode != a.present_mode && renderer_window_ == e) {
            if (auto* r = world.resource_mut_unmarked<Renderer>())
                SDL_RenderSetVSync(r->get(), w.present_mode == PresentMode::AutoVsync ? 1 : 0);
        }
        if (w.cursor_visible != a.cursor_visible) SDL_ShowCursor(w.cursor_visible ? SDL_ENABLE : SDL_DISABLE);
        if (w.ime_enabled != a.ime_enabled) {
            if (w.ime_enabled) {
                SDL_StartTextInput();
            } else {
                SDL_StopTextInput();
            }
        }
        if (w.ime_enabled && (w.ime_x != a.ime_x || w.ime_y != a.ime_y || w.ime_enabled != a.ime_enabled)) {
            SDL_Rect rect{logical(w.ime_x), logical(w.ime_y), 1, 1};
            SDL_SetTextInputRect(&rect);
        }
        bool requests = w.minimize_request != MinimizeRequest::None || w.start_drag_move;
        if (w.minimize_request == MinimizeRequest::Minimize) SDL_MinimizeWindow(s);
        if (w.minimize_request == MinimizeRequest::Restore) SDL_RestoreWindow(s);
        // Focus after visibility and restore: a hidden or minimised window cannot be raised.
        if (w.focused && !a.focused) SDL_RaiseWindow(s);
        if (w.start_drag_move) {
            int mx = 0, my = 0;
            if (SDL_GetMouseState(&mx, &my) & SDL_BUTTON_LMASK) {
                n.drag = NativeWindow::Drag{mx, my, mx, my};
                // Captured, the pointer keeps reporting to this window outside it, unclamped.
                SDL_CaptureMouse(SDL_TRUE);
            }
        }

        Window applied = w;
        applied.minimize_request = MinimizeRequest::None;
        applied.start_drag_move = false;
        applied.minimized = a.minimized;
        a = std::move(applied);
        if (requests) {
            // The requests are consumed; writing them back marks the window changed, as any write does.
            Window* mut = world.get_mut<Window>(e);
            mut->minimize_request = MinimizeRequest::None;
            mut->start_drag_move = false;
        }

        if (const CursorIcon* icon = world.get<CursorIcon>(e); icon) {
            if (!n.applied_cursor || !(*n.applied_cursor == *icon)) {
                SDL_SetCursor(cursors_->get(icon->cursor));
                n.applied_cursor = *icon;
            }
        }
    }
}

void WindowLoop::follow_drags() {
    World& world = app_.world();
    auto* natives = world.resource_mut_unmarked<NativeWindows>();
    if (!natives) return;
    for (auto& [e, n] : natives->windows_) {
        if (!n->drag) continue;
        // The pointer relative to the window, from its events: SDL's global pointer position is a
        // cache that a pointer held by a pressed button does not refresh.
        int mx = 0, my = 0, wx = 0, wy = 0;
        if ((SDL_GetMouseState(&mx, &my) & SDL_BUTTON_LMASK) == 0) {
            n->drag.reset();
            SDL_CaptureMouse(SDL_FALSE);
            continue;
        }
        // A moved window under a still pointer reports no motion, so the position SDL holds stays
        // what it was before the move until the pointer moves again.
        if (mx == n->drag->seen_x && my == n->drag->seen_y) continue;
        n->drag->seen_x = mx;
        n->drag->seen_y = my;
        SDL_GetWindowPosition(n->sdl(), &wx, &wy);
        WindowPosition p = WindowPosition::at(wx + mx - n->drag->grab_x, wy + my - n->drag->grab_y);
        if (p == n->applied.position) continue;
        SDL_SetWindowPosition(n->sdl(), p.x, p.y);
        n->applied.position = p;
        if (Window* w = world.get_mut<Window>(e)) w->position = p;
    }
}

}  // namespace engine
