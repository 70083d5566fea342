#pragma once
// The Window component: the settings of one window, kept in step with its SDL window. Systems write
// the component to change the window (title, size, visibility, focus, minimise, drag); the window
// layer writes back what the system reports (focus, visibility, position, size, pointer).
#include <cstdint>
#include <optional>
#include <string>

#include "engine/ecs/entity.hpp"

namespace engine {

struct WindowPosition {
    enum class Kind : std::uint8_t { Automatic, Centered, At };
    Kind kind = Kind::Centered;
    int x = 0;  // with At: the top-left corner in screen coordinates
    int y = 0;

    static WindowPosition at(int x, int y) { return {Kind::At, x, y}; }
    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

struct WindowResolution {
    float width = 1280;  // logical pixels
    float height = 720;
    float scale_factor = 1;  // physical pixels per logical pixel, as the system reports it
    std::optional<float> scale_factor_override;

    float scale() const { return scale_factor_override.value_or(scale_factor); }
    float physical_width() const { return width * scale(); }
    float physical_height() const { return height * scale(); }
    friend bool operator==(const WindowResolution&, const WindowResolution&) = default;
};

enum class PresentMode : std::uint8_t { AutoVsync, AutoNoVsync };
enum class MinimizeRequest : std::uint8_t { None, Minimize, Restore };
enum class SystemCursor : std::uint8_t { Default, Pointer, Text };

struct Window {
    std::string title = "App";
    std::string name;  // internal application name (the window class); empty: SDL's choice
    WindowPosition position;
    WindowResolution resolution;
    PresentMode present_mode = PresentMode::AutoVsync;
    bool resizable = true;
    bool decorations = true;
    bool visible = true;
    bool focused = true;  // setting it raises the window and asks for the keyboard focus
    float min_width = 180;
    float min_height = 120;
    bool cursor_visible = true;
    // Text input, with the input-method editor: a text field turns it on while it has the focus.
    // Only then does SDL deliver typed text (Shift, AltGr, dead keys, input-method commits); with it
    // off, character keys carry the layout's unshifted character, which is what shortcuts need.
    bool ime_enabled = false;
    float ime_x = 0;  // where the input method places its candidate box, logical pixels
    float ime_y = 0;
    // One-shot requests, consumed when the window layer applies them.
    MinimizeRequest minimize_request = MinimizeRequest::None;
    bool start_drag_move = false;  // move the window with the pointer while the left button stays down

    // Written by the window layer: the pointer inside the window, logical pixels.
    std::optional<float> cursor_x;
    std::optional<float> cursor_y;
    bool minimized = false;

    bool has_cursor() const { return cursor_x.has_value() && cursor_y.has_value(); }
    float physical_cursor_x() const { return cursor_x.value_or(0) * resolution.scale(); }
    float physical_cursor_y() const { return cursor_y.value_or(0) * resolution.scale(); }
};

// Marks the window that the application opened first and treats as its own.
struct PrimaryWindow {};

// The pointer's icon over a window; put on the window entity.
struct CursorIcon {
    SystemCursor cursor = SystemCursor::Default;
    friend bool operator==(const CursorIcon&, const CursorIcon&) = default;
};

// Window events, sent before the frame's schedules run.
struct WindowCloseRequested {
    Entity window;
};
struct WindowClosed {
    Entity window;
};
struct WindowFocused {
    Entity window;
    bool focused = false;
};

}  // namespace engine
