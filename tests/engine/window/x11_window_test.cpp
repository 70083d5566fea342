// The real window on a private X server: what the server itself holds (mapping, geometry, hints,
// icon, pixels), not what SDL believes.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/window/native.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"
#include "tests/support/xvfb.hpp"

// Last: the X headers define macros (None, Bool, Status) that clash with the headers above.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace engine;

// Lets a unique_ptr close the connection. It is not called for a null pointer, so a failed
// XOpenDisplay needs no special case.
struct CloseDisplay {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// An app with a real window, without the offscreen driver. The tests start the X server before
// making this, so that it is destroyed first and the server outlives the window. Types are written
// engine::Window and ::Window because Xlib has a Window of its own, which is the server's id for a
// window.
struct RealWindow {
    explicit RealWindow(engine::Window window) {
        app.add_plugins(default_window_plugins().set(WindowPlugin(std::move(window))));
        app.insert_resource(ClearColor{0.10f, 0.10f, 0.12f, 1.0f});
        loop.emplace(app);
    }
    // Ends the loop before the app it was built on.
    ~RealWindow() { loop.reset(); }

    // Gives nullptr both when there is no single primary window and when that window has no native
    // one yet.
    const NativeWindow* native() {
        auto e = Query<Entity, With<PrimaryWindow>>(app.world()).single();
        return e ? app.world().resource<NativeWindows>()->get(*e) : nullptr;
    }
    ::Window x11_window() {
        // SDL needs its version in the struct before the call, to know which layout the caller was
        // built with. The result is 0, which is no valid X window, when the window is missing, the
        // call fails or SDL is not running on X11; callers check for that.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!native() || !SDL_GetWindowWMInfo(native()->sdl(), &info) || info.subsystem != SDL_SYSWM_X11) return 0;
        return info.info.x11.window;
    }

    App app;
    std::optional<WindowLoop> loop;
};

engine::Window launcher_like_window() {
    engine::Window w;
    w.title = "Example Window";
    // Reaches the server as the first part of the window's class hint, which the first test reads
    // back.
    w.name = "example-window";
    w.resizable = false;
    w.decorations = false;
    return w;
}

// Reads a property made of 32-bit items, whatever its declared type. A missing property, a failed
// call or another item size gives an empty vector, so callers check the size before they index.
std::vector<long> cardinal_property(Display* d, ::Window w, const char* name) {
    Atom atom = XInternAtom(d, name, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    // The length limit is counted in 32-bit units, so 1 << 20 allows 4 MiB, far more than the 258
    // items of the icon read below.
    if (XGetWindowProperty(d, w, atom, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        // Xlib hands out format 32 data as an array of long, even where long has 64 bits. Reading
        // it as 32-bit integers would give wrong values there.
        const long* values = reinterpret_cast<const long*>(data);
        out.assign(values, values + count);
    }
    // Outside the condition above, because data may be allocated even when the format is not the
    // wanted one.
    if (data) XFree(data);
    return out;
}

// Copies the whole screen from the root window into an RGBA image. When the server gives no image
// the result stays empty with width 0, which the caller's check of the width catches.
RgbaImage screenshot(Display* d) {
    ::Window root = DefaultRootWindow(d);
    XWindowAttributes ra{};
    XGetWindowAttributes(d, root, &ra);
    XImage* img = XGetImage(d, root, 0, 0, ra.width, ra.height, AllPlanes, ZPixmap);
    RgbaImage out;
    if (!img) return out;
    out.width = static_cast<std::uint32_t>(ra.width);
    out.height = static_cast<std::uint32_t>(ra.height);
    out.pixels.resize(std::size_t(out.width) * out.height * 4);
    for (int y = 0; y < ra.height; ++y) {
        for (int x = 0; x < ra.width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            std::uint8_t* o = &out.pixels[(std::size_t(y) * out.width + x) * 4];
            // The shifts fit a screen whose pixels hold red in bits 16 to 23, green in 8 to 15 and
            // blue in 0 to 7. The pixel 0x1A1A1F gives 26, 26, 31.
            o[0] = static_cast<std::uint8_t>((p & img->red_mask) >> 16);
            o[1] = static_cast<std::uint8_t>((p & img->green_mask) >> 8);
            o[2] = static_cast<std::uint8_t>(p & img->blue_mask);
            // Alpha is not taken from the screen pixel; the picture is opaque.
            o[3] = 255;
        }
    }
    XDestroyImage(img);
    return out;
}

TEST(RealWindow, opens_borderless_at_1280_by_720_centred_with_its_icon_and_frame) {
    tovik::testing::Xvfb server("1920x1080x24");
    ASSERT_TRUE(server.running());
    std::unique_ptr<Display, CloseDisplay> d(XOpenDisplay(server.display().c_str()));
    ASSERT_TRUE(d);
    // SDL writes the no-decorations hint only when its atom exists, which a window manager's start
    // makes so; this server has none.
    XInternAtom(d.get(), "_MOTIF_WM_HINTS", False);
    // Xlib buffers requests. The sync makes sure the server has handled the atom before SDL, on
    // its own connection, asks for it.
    XSync(d.get(), False);
    RealWindow rw(launcher_like_window());
    ASSERT_TRUE(rw.loop->frame());
    ASSERT_NE(rw.native(), nullptr);
    auto icon = WindowIcon::from_rgba(std::vector<std::uint8_t>(16 * 16 * 4, 0xC0), 16, 16);
    ASSERT_TRUE(icon.has_value());
    rw.native()->set_icon(*icon);
    // The server works apart from this process; several frames give the mapping, the icon and the
    // drawing time to arrive before they are read over the other connection.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(rw.loop->frame());

    ::Window w = rw.x11_window();
    ASSERT_NE(w, 0u);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(d.get(), w, &a));
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_EQ(a.width, 1280);
    EXPECT_EQ(a.height, 720);
    int rx = 0, ry = 0;
    ::Window child = 0;
    // Turns the window's own corner 0, 0 into screen coordinates, which holds even if the window
    // had a parent other than the root. Centred on 1920 by 1080, that is 320, 180.
    XTranslateCoordinates(d.get(), w, DefaultRootWindow(d.get()), 0, 0, &rx, &ry, &child);
    EXPECT_EQ(rx, (1920 - 1280) / 2);
    EXPECT_EQ(ry, (1080 - 720) / 2);

    // The window manager hint that asks for no title bar and no border: flags, functions, decorations.
    auto motif = cardinal_property(d.get(), w, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    EXPECT_TRUE(motif[0] & 2) << "decorations field in use";
    EXPECT_EQ(motif[2], 0) << "no decorations";
    auto net_icon = cardinal_property(d.get(), w, "_NET_WM_ICON");
    // The property holds width, height and then one item per pixel: 2 + 256 = 258.
    ASSERT_EQ(net_icon.size(), 2u + 16 * 16);
    EXPECT_EQ(net_icon[0], 16);
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(d.get(), w, &hint));
    EXPECT_STREQ(hint.res_name, "example-window");
    // Xlib allocates both strings for the caller, and each is freed on its own.
    XFree(hint.res_name);
    XFree(hint.res_class);

    RgbaImage shot = screenshot(d.get());
    ASSERT_EQ(shot.width, 1920u);
    ASSERT_TRUE(write_png(std::string(TOVIK_BINARY_DIR) + "/engine-window-screenshot.png", shot));
    // The ClearColor set in RealWindow as bytes: 0.10 * 255 rounds to 26 and 0.12 * 255 to 31.
    auto is_clear_colour = [](const std::uint8_t* p) { return p[0] == 26 && p[1] == 26 && p[2] == 31; };
    EXPECT_TRUE(is_clear_colour(shot.at(960, 540)));
    EXPECT_TRUE(is_clear_colour(shot.at(320, 180))) << "the window's first pixel";
    // The window covers 320 to 320 + 1280 - 1 = 1599 across and 180 to 180 + 720 - 1 = 899 down.
    // The points checked as outside lie one pixel beyond these corners.
    EXPECT_TRUE(is_clear_colour(shot.at(1599, 899))) << "the window's last pixel";
    EXPECT_FALSE(is_clear_colour(shot.at(319, 179))) << "outside the window";
    EXPECT_FALSE(is_clear_colour(shot.at(1600, 900))) << "outside the window";
}

// Runs xdotool on the test's server and waits for it: pointer moves and button presses that the
// server treats as real ones.
bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    std::vector<char*> argv;
    // The pointers go into the strings' own buffers, so args must not change after this loop. The
    // null pointer that follows ends the list, as posix_spawn requires.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // True only when the program ended by itself with status 0; a death by signal counts as a
    // failure. Waiting here also keeps the steps of a test in order.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RealWindow, an_opengl_renderer_names_the_adapter_it_draws_with) {
    tovik::testing::Xvfb server("1920x1080x24");
    ASSERT_TRUE(server.running());
    RealWindow rw(launcher_like_window());
    ASSERT_TRUE(rw.loop->frame());
    const auto* renderer = rw.app.world().resource<Renderer>();
    const auto* info = rw.app.world().resource<RendererInfo>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(info, nullptr);
    SDL_RendererInfo sdl_info{};
    ASSERT_EQ(SDL_GetRendererInfo(renderer->get(), &sdl_info), 0);
    EXPECT_EQ(info->driver, sdl_info.name);
    // The prefix covers SDL's OpenGL ES drivers as well. Any other driver skips the test, as there
    // is then no OpenGL adapter to name.
    if (!info->driver.starts_with("opengl")) GTEST_SKIP() << "this display gives no OpenGL renderer: " << info->driver;
    // What the context's glGetString(GL_RENDERER) says, as "llvmpipe (LLVM 15.0.6, 256 bits)".
    EXPECT_FALSE(info->adapter.empty());
}

TEST(RealWindow, a_drag_request_moves_the_window_with_the_pointer_until_the_button_is_released) {
    tovik::testing::Xvfb server("1920x1080x24");
    ASSERT_TRUE(server.running());
    RealWindow rw(launcher_like_window());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rw.loop->frame());
    Entity e = *Query<Entity, With<PrimaryWindow>>(rw.app.world()).single();
    // Looks the component up on each use, so no pointer is kept across a frame.
    auto window = [&] { return rw.app.world().get_mut<engine::Window>(e); };
    int x = 0, y = 0;
    SDL_GetWindowPosition(rw.native()->sdl(), &x, &y);
    ASSERT_EQ(x, 320);
    ASSERT_EQ(y, 180);

    // The press lands at 400, 200, which is 80, 20 inside the window. That offset has to stay the
    // same for the whole drag.
    ASSERT_TRUE(xdotool({"mousemove", "400", "200", "mousedown", "1"}));
    ASSERT_TRUE(rw.loop->frame());
    window()->start_drag_move = true;  // what the title bar's press handler does
    ASSERT_TRUE(rw.loop->frame());
    EXPECT_FALSE(window()->start_drag_move) << "the request is consumed";
    // The pointer moves by 100, 60, so the window goes from 320, 180 to 420, 240.
    ASSERT_TRUE(xdotool({"mousemove", "500", "260"}));
    ASSERT_TRUE(rw.loop->frame());
    ASSERT_TRUE(rw.loop->frame());
    SDL_GetWindowPosition(rw.native()->sdl(), &x, &y);
    EXPECT_EQ(x, 420);
    EXPECT_EQ(y, 240);
    EXPECT_EQ(window()->position, WindowPosition::at(420, 240));
    // Back to the left and further down: 380 - 80 = 300 and 330 - 20 = 310. An error that adds up
    // from step to step would show here.
    ASSERT_TRUE(xdotool({"mousemove", "380", "330"}));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rw.loop->frame());
    SDL_GetWindowPosition(rw.native()->sdl(), &x, &y);
    EXPECT_EQ(x, 300) << "it keeps following, without running ahead of the pointer";
    EXPECT_EQ(y, 310);

    // The button is released before the pointer moves on, so the way to 700, 700 must no longer
    // count as part of the drag.
    ASSERT_TRUE(xdotool({"mouseup", "1", "mousemove", "700", "700"}));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rw.loop->frame());
    SDL_GetWindowPosition(rw.native()->sdl(), &x, &y);
    EXPECT_EQ(x, 300) << "released: the window stays";
    EXPECT_EQ(y, 310);
}

TEST(RealWindow, a_drag_request_without_the_left_button_held_does_nothing) {
    tovik::testing::Xvfb server("1920x1080x24");
    ASSERT_TRUE(server.running());
    RealWindow rw(launcher_like_window());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rw.loop->frame());
    Entity e = *Query<Entity, With<PrimaryWindow>>(rw.app.world()).single();
    // Button 3 is the right one. The pointer is over the window and a button is down, so only the
    // missing left button can stop the drag.
    ASSERT_TRUE(xdotool({"mousemove", "400", "200", "mousedown", "3"}));
    rw.app.world().get_mut<engine::Window>(e)->start_drag_move = true;
    ASSERT_TRUE(rw.loop->frame());
    ASSERT_TRUE(xdotool({"mousemove", "600", "400"}));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rw.loop->frame());
    int x = 0, y = 0;
    SDL_GetWindowPosition(rw.native()->sdl(), &x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 180);
    xdotool({"mouseup", "3"});
}

TEST(RealWindow, the_cursor_icon_component_sets_the_system_cursor) {
    tovik::testing::Xvfb server("1920x1080x24");
    ASSERT_TRUE(server.running());
    RealWindow rw(launcher_like_window());
    ASSERT_TRUE(rw.loop->frame());
    Entity e = *Query<Entity, With<PrimaryWindow>>(rw.app.world()).single();
    SDL_Cursor* before = SDL_GetCursor();
    std::vector<SDL_Cursor*> shown;
    // Text comes twice, first and last. SDL_GetCursor returns a pointer, so equal pointers at the
    // end mean that the same cursor object was used again.
    for (SystemCursor c : {SystemCursor::Text, SystemCursor::Pointer, SystemCursor::Default, SystemCursor::Text}) {
        rw.app.world().insert(e, CursorIcon{c});
        // A frame has to run after each insert, as the loop is what carries the component over to
        // SDL.
        ASSERT_TRUE(rw.loop->frame());
        shown.push_back(SDL_GetCursor());
    }
    EXPECT_NE(shown[0], before);
    EXPECT_NE(shown[1], shown[0]);
    EXPECT_NE(shown[2], shown[1]);
    EXPECT_NE(shown[2], shown[0]);
    EXPECT_EQ(shown[3], shown[0]) << "the I-beam again, made once";
}

// The server's own record of the session: every top-level window mapped and destroyed. A renderer
// that needs another kind of window has SDL destroy the window and make it again; the window
// shown must be the only one ever mapped, mapped once. (SDL's OpenGL set-up makes and destroys a
// window of its own that is never mapped.)
TEST(RealWindow, the_window_is_mapped_once_and_never_made_again) {
    tovik::testing::Xvfb server("1920x1080x24");
    ASSERT_TRUE(server.running());
    std::unique_ptr<Display, CloseDisplay> d(XOpenDisplay(server.display().c_str()));
    ASSERT_TRUE(d);
    // Asks for news of the root's child windows. This must be in force before RealWindow opens
    // anything, hence the sync, or the first map could be missed.
    XSelectInput(d.get(), DefaultRootWindow(d.get()), SubstructureNotifyMask);
    XSync(d.get(), False);
    {
        // The inner block closes the window before the connection and the server go. The events
        // are counted inside it, so the destruction at its end is not among them.
        RealWindow rw(launcher_like_window());
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(rw.loop->frame());
        ::Window shown = rw.x11_window();
        ASSERT_NE(shown, 0u);
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(d.get(), shown, &a));
        EXPECT_EQ(a.map_state, IsViewable);
        // Waits until the server has handled everything sent so far and keeps the events that
        // arrive, so that the loop below sees them all without blocking.
        XSync(d.get(), False);
        int maps = 0, maps_of_others = 0, destroyed_after_map = 0;
        while (XPending(d.get()) > 0) {
            XEvent e;
            XNextEvent(d.get(), &e);
            if (e.type == MapNotify) (e.xmap.window == shown ? maps : maps_of_others)++;
            // Destructions count only once some window has been mapped; a helper window that goes
            // before that is left out.
            if (e.type == DestroyNotify && maps + maps_of_others > 0) ++destroyed_after_map;
        }
        EXPECT_EQ(maps, 1);
        EXPECT_EQ(maps_of_others, 0) << "an earlier window was shown and then replaced";
        EXPECT_EQ(destroyed_after_map, 0) << "a shown window was made again";
    }
}

TEST(RealWindow, started_hidden_it_stays_unmapped) {
    tovik::testing::Xvfb server("1920x1080x24");
    ASSERT_TRUE(server.running());
    engine::Window start = launcher_like_window();
    start.visible = false;
    start.focused = false;
    RealWindow rw(start);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(rw.loop->frame());
    // Opened only now, because this test asks for the final state and not for the events on the
    // way to it.
    std::unique_ptr<Display, CloseDisplay> d(XOpenDisplay(server.display().c_str()));
    ASSERT_TRUE(d);
    ::Window w = rw.x11_window();
    ASSERT_NE(w, 0u);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(d.get(), w, &a));
    EXPECT_EQ(a.map_state, IsUnmapped);
    // The component must agree with the server and not have been switched to visible on the way.
    EXPECT_FALSE(
        rw.app.world().get<engine::Window>(*Query<Entity, With<PrimaryWindow>>(rw.app.world()).single())->visible);
}

}  // namespace
