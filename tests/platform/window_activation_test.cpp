/*
 * Checks, against an X server started for the test, that a process can bring its own window to the
 * front, picked by owner process id and exact title. The helpers build unmapped windows with the
 * two properties the search needs, then read map state and focus back over the same connection.
 * That connection must stay open until the last check, because the server destroys a client's
 * windows when it disconnects.
 */
#include "platform/window_activation.hpp"
#include "tests/support/xvfb.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The 0 argument tells the server to create the atom if it does not exist yet, so the names also
// resolve on a fresh server with no window manager.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r->atom;
    std::free(r);
    return a;
}

// An unmapped top-level window with the given owner process id and title.
xcb_window_t make_window(xcb_connection_t* c, std::uint32_t pid, const std::string& title) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 320, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Format 8 makes the length a count of bytes, so the title's UTF-8 size is passed as it is.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_NAME"), intern(c, "UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    // The interning round trips have already pushed out the earlier requests, but the title change
    // would still sit in this client's buffer, unseen by a search over another connection.
    xcb_flush(c);
    return w;
}

// Viewable means mapped with mapped ancestors. A window the server no longer knows gives no reply
// and counts as not viewable.
bool viewable(xcb_connection_t* c, xcb_window_t w) {
    auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return v;
}

xcb_window_t focused(xcb_connection_t* c) {
    auto* f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t w = f ? f->focus : XCB_NONE;
    std::free(f);
    return w;
}

TEST(WindowActivation, without_a_display_nothing_is_done) {
    const char* old = std::getenv("DISPLAY");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    ::setenv("DISPLAY", ":987654", 1);
    EXPECT_EQ(platform::bring_own_window_to_front("Tovik Launcher"), platform::ActivateResult::no_display);
    if (old) {
        ::setenv("DISPLAY", saved.c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
}

TEST(WindowActivation, only_our_own_window_with_the_exact_title_is_shown_and_focused) {
    tovik::testing::Xvfb x;
    ASSERT_TRUE(x.running());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));

    // Another process's window with the same title, and one of ours with a longer title.
    xcb_window_t foreign = make_window(c, static_cast<std::uint32_t>(getpid()) + 100000, "Tovik Launcher");
    xcb_window_t other_title = make_window(c, static_cast<std::uint32_t>(getpid()), "Tovik Launcher 2");
    EXPECT_EQ(platform::bring_own_window_to_front("Tovik Launcher"), platform::ActivateResult::not_found);

    xcb_window_t ours = make_window(c, static_cast<std::uint32_t>(getpid()), "Tovik Launcher");
    // Unmapped before the call, so the later check can pass through the call alone.
    EXPECT_FALSE(viewable(c, ours));
    EXPECT_EQ(platform::bring_own_window_to_front("Tovik Launcher"), platform::ActivateResult::brought_to_front);
    EXPECT_TRUE(viewable(c, ours));
    EXPECT_EQ(focused(c), ours);
    EXPECT_FALSE(viewable(c, foreign));
    EXPECT_FALSE(viewable(c, other_title));
    xcb_disconnect(c);
}

}  // namespace
