// The launcher icon on the primary window, read back from a private X server: the native window
// comes after the icon's system has gone to sleep, with nothing else moving, and the icon still
// lands on it.
#include "ui/window_icon.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/window/native.hpp"
#include "engine/window/plugin.hpp"
#include "tests/support/xvfb.hpp"

// Last: the X headers define macros (None, Bool, Status) that clash with the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace tovik::ui {
namespace {

struct CloseDisplay {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// The number of 32-bit values of the window's _NET_WM_ICON (width, height, pixels per image).
std::size_t icon_values(Display* d, ::Window w) {
    Atom atom = XInternAtom(d, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::size_t out = 0;
    if (XGetWindowProperty(d, w, atom, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32)
        out = count;
    if (data) XFree(data);
    return out;
}

TEST(WindowIcon, a_primary_window_made_after_quiet_frames_gets_the_icon) {
    tovik::testing::Xvfb server("1600x900x24");
    ASSERT_TRUE(server.running());
    std::unique_ptr<Display, CloseDisplay> d(XOpenDisplay(server.display().c_str()));
    ASSERT_TRUE(d);

    engine::App app;
    engine::WindowPlugin window_plugin;
    window_plugin.primary_window = std::nullopt;
    app.add_plugins(engine::default_window_plugins().set(std::move(window_plugin)));
    app.add_plugin(WindowIconPlugin{});
    auto small_window = [] {
        engine::Window w;
        w.resolution.width = 320;
        w.resolution.height = 200;
        return w;
    };
    // Another window first, which takes the renderer: the primary one then comes with no resource
    // made or dropped, only its native window.
    app.world().spawn(small_window());
    std::optional<engine::WindowLoop> loop(std::in_place, app);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop->frame());

    const engine::Entity primary = app.world().spawn(small_window(), engine::PrimaryWindow{});
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(loop->frame());

    const engine::NativeWindow* native = app.world().resource<engine::NativeWindows>()->get(primary);
    ASSERT_NE(native, nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(native->sdl(), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    XSync(d.get(), False);
    EXPECT_GT(icon_values(d.get(), info.info.x11.window), 2u);
    loop.reset();
}

}  // namespace
}  // namespace tovik::ui
