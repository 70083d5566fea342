#pragma once
// Frame-loop settings: one update mode while a window has the focus, one while none has. A mode is
// continuous (a frame as soon as the previous one ends, capped at the display rate) or reactive (a
// frame once the wait has passed since the last one, or earlier when an event of an enabled kind
// arrives).
#include <chrono>
#include <cstdint>

namespace engine {

// What can end a reactive wait early. Window events are everything SDL addresses to a window
// (window changes, keyboard, mouse, text, quit); user events are wake-ups; device events are the
// rest (controllers, touch, sensors, devices coming and going).
enum class LoopEvent : std::uint8_t { Device, User, Window };

struct UpdateMode {
    enum class Kind : std::uint8_t { Continuous, Reactive };
    Kind kind = Kind::Continuous;
    std::chrono::nanoseconds wait{0};
    bool react_to_device_events = false;
    bool react_to_user_events = false;
    bool react_to_window_events = false;

    static constexpr UpdateMode continuous() { return UpdateMode{}; }
    // Every kind of event ends the wait.
    static constexpr UpdateMode reactive(std::chrono::nanoseconds wait) {
        return UpdateMode{Kind::Reactive, wait, true, true, true};
    }
    // Wake-ups and window events end the wait; device input does not.
    static constexpr UpdateMode reactive_low_power(std::chrono::nanoseconds wait) {
        return UpdateMode{Kind::Reactive, wait, false, true, true};
    }

    bool is_continuous() const { return kind == Kind::Continuous; }
    bool ends_wait(LoopEvent e) const {
        switch (e) {
            case LoopEvent::Device: return react_to_device_events;
            case LoopEvent::User: return react_to_user_events;
            case LoopEvent::Window: return react_to_window_events;
        }
        return false;
    }
    friend constexpr bool operator==(const UpdateMode&, const UpdateMode&) = default;
};

// A resource; the window layer reads it before every frame.
struct UpdateSettings {
    UpdateMode focused_mode = UpdateMode::continuous();
    UpdateMode unfocused_mode = UpdateMode::reactive_low_power(std::chrono::nanoseconds(16'666'667));

    const UpdateMode& mode(bool focused) const { return focused ? focused_mode : unfocused_mode; }
    friend constexpr bool operator==(const UpdateSettings&, const UpdateSettings&) = default;
};

}  // namespace engine
