// X11 through XCB: protocol errors come back as replies instead of going to a process-wide error
// handler, which matters because this runs on worker threads beside the window layer's own Xlib.
#include "platform/window_activation.hpp"

#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace platform {
namespace {

struct Conn {
    xcb_connection_t* c = nullptr;
    explicit Conn(xcb_connection_t* conn) : c(conn) {}
    ~Conn() {
        if (c) xcb_disconnect(c);
    }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
};

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto r = reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<std::string> text_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
    auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 1024), nullptr));
    if (!r || r->type == XCB_ATOM_NONE || r->format != 8) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop) {
    auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
}

struct Atoms {
    xcb_atom_t pid, net_name, utf8, active;
};

bool matches(xcb_connection_t* c, const Atoms& a, xcb_window_t w, std::string_view title) {
    auto pid = cardinal(c, w, a.pid);
    if (!pid || *pid != static_cast<std::uint32_t>(getpid())) return false;
    auto name = text_property(c, w, a.net_name, a.utf8);
    if (!name) name = text_property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
    return name && *name == title;
}

// Top-level client windows sit right below the root, or one or two levels down inside the frames
// of a reparenting window manager.
std::optional<xcb_window_t> find(xcb_connection_t* c, const Atoms& a, xcb_window_t parent, std::string_view title,
                                 int depth) {
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree) return std::nullopt;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < n; ++i) {
        if (matches(c, a, kids[i], title)) return kids[i];
    }
    if (depth > 0) {
        for (int i = 0; i < n; ++i) {
            if (auto w = find(c, a, kids[i], title, depth - 1)) return w;
        }
    }
    return std::nullopt;
}

}  // namespace

ActivateResult bring_own_window_to_front(std::string_view title) {
    int screen_no = 0;
    Conn conn(xcb_connect(nullptr, &screen_no));
    if (!conn.c || xcb_connection_has_error(conn.c)) return ActivateResult::no_display;
    xcb_connection_t* c = conn.c;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return ActivateResult::no_display;
    Atoms a{atom(c, "_NET_WM_PID"), atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), atom(c, "_NET_ACTIVE_WINDOW")};

    auto found = find(c, a, screen->root, title, 2);
    if (!found) return ActivateResult::not_found;
    const xcb_window_t w = *found;

    // Show and restore: mapping a withdrawn or iconified window brings it back.
    xcb_map_window(c, w);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // Ask the window manager (if any) to activate it, as a pager would.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = a.active;
    ev.data.data32[0] = 2;
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
    // Focus can only go to a viewable window; give the server a moment to map it.
    for (int i = 0; i < 50; ++i) {
        auto attrs = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        if (attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    xcb_generic_error_t* err =
        xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME));
    std::free(err);  // a refused focus still leaves the window raised and shown
    xcb_flush(c);
    return ActivateResult::brought_to_front;
}

}  // namespace platform
