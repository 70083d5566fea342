#pragma once
// Input as resources and events: keyboard events carry the logical key (a named key or the text the
// key typed) and the physical key; ButtonInput<T> is the table of held keys or mouse buttons with
// the presses and releases of the current frame.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ecs/entity.hpp"

namespace engine {

// Physical keys, named by their UI Events code values (where the key sits, whatever the layout).
#define ENGINE_KEY_CODES(X)                                                                                            \
    X(Unidentified)                                                                                                    \
    X(KeyA) X(KeyB) X(KeyC) X(KeyD) X(KeyE) X(KeyF) X(KeyG) X(KeyH) X(KeyI) X(KeyJ) X(KeyK) X(KeyL) X(KeyM) X(KeyN)    \
        X(KeyO) X(KeyP) X(KeyQ) X(KeyR) X(KeyS) X(KeyT) X(KeyU) X(KeyV) X(KeyW) X(KeyX) X(KeyY) X(KeyZ) X(Digit1)      \
            X(Digit2) X(Digit3) X(Digit4) X(Digit5) X(Digit6) X(Digit7) X(Digit8) X(Digit9) X(Digit0) X(Enter)         \
                X(Escape) X(Backspace) X(Tab) X(Space) X(Minus) X(Equal) X(BracketLeft) X(BracketRight) X(Backslash)   \
                    X(Semicolon) X(Quote) X(Backquote) X(Comma) X(Period) X(Slash) X(CapsLock) X(F1) X(F2) X(F3) X(F4) \
                        X(F5) X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12) X(PrintScreen) X(ScrollLock) X(Pause)       \
                            X(Insert) X(Home) X(PageUp) X(Delete) X(End) X(PageDown) X(ArrowRight) X(ArrowLeft)        \
                                X(ArrowDown) X(ArrowUp) X(NumLock) X(NumpadDivide) X(NumpadMultiply) X(NumpadSubtract) \
                                    X(NumpadAdd) X(NumpadEnter) X(Numpad1) X(Numpad2) X(Numpad3) X(Numpad4) X(Numpad5) \
                                        X(Numpad6) X(Numpad7) X(Numpad8) X(Numpad9) X(Numpad0) X(NumpadDecimal)        \
                                            X(IntlBackslash) X(ContextMenu) X(ControlLeft) X(ShiftLeft) X(AltLeft)     \
                                                X(SuperLeft) X(ControlRight) X(ShiftRight) X(AltRight) X(SuperRight)

// Logical keys that type no text of their own.
#define ENGINE_NAMED_KEYS(X)                                                                                           \
    X(Unidentified)                                                                                                    \
    X(Dead) X(Enter) X(Tab) X(Space) X(Backspace) X(Delete) X(Escape) X(Insert) X(Home) X(End) X(PageUp) X(PageDown)   \
        X(ArrowLeft) X(ArrowRight) X(ArrowUp) X(ArrowDown) X(Shift) X(Control) X(Alt) X(AltGraph) X(Super) X(CapsLock) \
            X(NumLock) X(ScrollLock) X(PrintScreen) X(Pause) X(ContextMenu) X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7)  \
                X(F8) X(F9) X(F10) X(F11) X(F12)

#define ENGINE_ENUM_ITEM(name) name,
enum class KeyCode : std::uint16_t { ENGINE_KEY_CODES(ENGINE_ENUM_ITEM) };
enum class NamedKey : std::uint8_t { ENGINE_NAMED_KEYS(ENGINE_ENUM_ITEM) };
#undef ENGINE_ENUM_ITEM

std::string_view to_string(KeyCode code);
std::string_view to_string(NamedKey key);

// A logical key: a character key (the text it typed, one or more characters) or a named key.
// Space is the named key Space, never also the character " ".
struct Key {
    NamedKey named = NamedKey::Unidentified;  // meaningful only when text is empty
    std::string text;

    static Key character(std::string text) { return Key{NamedKey::Unidentified, std::move(text)}; }
    static Key of(NamedKey named) { return Key{named, {}}; }

    bool is_character() const { return !text.empty(); }
    bool is(NamedKey n) const { return text.empty() && named == n; }
    friend bool operator==(const Key&, const Key&) = default;
};

enum class ButtonState : std::uint8_t { Pressed, Released };

// One event of the merged keyboard stream, in arrival order.
struct KeyboardInput {
    Key logical_key;
    KeyCode key_code = KeyCode::Unidentified;
    ButtonState state = ButtonState::Pressed;
    bool repeat = false;
    Entity window;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward };

struct MouseButtonInput {
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Pressed;
    Entity window;
};

enum class MouseScrollUnit : std::uint8_t { Line, Pixel };

struct MouseWheel {
    MouseScrollUnit unit = MouseScrollUnit::Line;
    float x = 0;  // positive to the right
    float y = 0;  // positive away from the user
    Entity window;
};

// The pointer moved inside a window; logical pixels from its top-left corner.
struct CursorMoved {
    Entity window;
    float x = 0;
    float y = 0;
};
struct CursorLeft {
    Entity window;
};

// Held buttons or keys, and those pressed or released since the frame began. A repeat of a held key
// is not a new press.
template <class T>
class ButtonInput {
public:
    // Each of these says whether the table changed, so that the window layer marks it only then.
    bool press(T b) {
        if (contains(pressed_, b)) return false;
        pressed_.push_back(b);
        just_pressed_.push_back(b);
        return true;
    }
    bool release(T b) {
        auto it = std::find(pressed_.begin(), pressed_.end(), b);
        if (it == pressed_.end()) return false;
        pressed_.erase(it);
        just_released_.push_back(b);
        return true;
    }
    bool release_all() {
        for (T b : pressed_) just_released_.push_back(b);
        bool any = !pressed_.empty();
        pressed_.clear();
        return any;
    }
    // Starts a frame: the presses and releases of the previous one are forgotten.
    bool clear() {
        bool any = !just_pressed_.empty() || !just_released_.empty();
        just_pressed_.clear();
        just_released_.clear();
        return any;
    }

    bool pressed(T b) const { return contains(pressed_, b); }
    bool just_pressed(T b) const { return contains(just_pressed_, b); }
    bool just_released(T b) const { return contains(just_released_, b); }
    bool any_pressed(std::initializer_list<T> bs) const {
        return std::any_of(bs.begin(), bs.end(), [&](T b) { return pressed(b); });
    }
    const std::vector<T>& get_pressed() const { return pressed_; }

private:
    static bool contains(const std::vector<T>& v, T b) { return std::find(v.begin(), v.end(), b) != v.end(); }
    std::vector<T> pressed_;
    std::vector<T> just_pressed_;
    std::vector<T> just_released_;
};

}  // namespace engine
