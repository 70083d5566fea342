/*
 * Turns SDL scancodes and key codes into the engine's key values, and merges key and text events
 * into one stream. A press that may type text is held back in feed, the text events after it are
 * appended to it, and the next key event or flush settles what it was. Text that arrives while no
 * press is held collects as a commit in the same way. The final logical key is remembered by
 * scancode, so a release reports what its press reported. Every batch of events has to end with
 * flush, or a held press or commit stays unsent until the next key event.
 */
#include "engine/window/keyboard.hpp"

#include <utility>

namespace engine {

namespace {

#define ENGINE_NAME_ITEM(name) #name,
// Indexed by the enumerator's numeric value in to_string, so the list order has to match the
// enum's values.
constexpr std::string_view key_code_names[] = {ENGINE_KEY_CODES(ENGINE_NAME_ITEM)};
constexpr std::string_view named_key_names[] = {ENGINE_NAMED_KEYS(ENGINE_NAME_ITEM)};
#undef ENGINE_NAME_ITEM

// Range mapping by offset works only while the engine's enumerators are consecutive and in the
// same order as SDL's.
KeyCode offset(KeyCode first, int n) { return static_cast<KeyCode>(static_cast<int>(first) + n); }
NamedKey offset(NamedKey first, int n) { return static_cast<NamedKey>(static_cast<int>(first) + n); }

// Lead byte first, then six bits per continuation byte. U+20AC takes the three-byte branch:
// 0xE0|0x2, 0x80|0x02, 0x80|0x2C, which gives E2 82 AC.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Keys that never type text: their press goes out at once, so an input-method commit that arrives
// right after (Enter confirming a composition) is not glued to them.
bool types_no_text(const Key& key) {
    return !key.is_character() && !key.is(NamedKey::Space) && !key.is(NamedKey::Unidentified);
}

// Control or left Alt make a shortcut, unless AltGr is down too: Control+AltGr types a character
// on several layouts.
bool is_shortcut(Uint16 mod) {
    bool altgr = (mod & (KMOD_MODE | KMOD_RALT)) != 0;
    return (mod & (KMOD_CTRL | KMOD_LALT)) != 0 && !altgr;
}

}  // namespace

std::string_view to_string(KeyCode code) {
    auto i = static_cast<std::size_t>(code);
    return i < std::size(key_code_names) ? key_code_names[i] : "Unidentified";
}
std::string_view to_string(NamedKey key) {
    auto i = static_cast<std::size_t>(key);
    return i < std::size(named_key_names) ? named_key_names[i] : "Unidentified";
}

KeyCode key_code_from_scancode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return offset(KeyCode::KeyA, sc - SDL_SCANCODE_A);
    // SDL places 0 after 9, so the digit 0 is offset 9 from Digit1, not offset -1.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return offset(KeyCode::Digit1, sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_RETURN && sc <= SDL_SCANCODE_SLASH) {
        // SDL's order from Return to Slash matches ours except for the non-US hash key, which we
        // fold into Backslash (the same physical position on ISO boards).
        if (sc == SDL_SCANCODE_NONUSHASH) return KeyCode::Backslash;
        int n = sc - SDL_SCANCODE_RETURN;
        // Closes the gap left by the folded key: Backslash is offset 9 and the hash key 10, so
        // Semicolon, at 11 in SDL, becomes 10 here.
        if (sc > SDL_SCANCODE_NONUSHASH) --n;
        return offset(KeyCode::Enter, n);
    }
    if (sc >= SDL_SCANCODE_CAPSLOCK && sc <= SDL_SCANCODE_KP_PERIOD)
        return offset(KeyCode::CapsLock, sc - SDL_SCANCODE_CAPSLOCK);
    if (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI)
        return offset(KeyCode::ControlLeft, sc - SDL_SCANCODE_LCTRL);
    if (sc == SDL_SCANCODE_NONUSBACKSLASH) return KeyCode::IntlBackslash;
    if (sc == SDL_SCANCODE_APPLICATION) return KeyCode::ContextMenu;
    return KeyCode::Unidentified;
}

Key key_from_keycode(SDL_Keycode k) {
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::of(NamedKey::Enter);
        case SDLK_TAB: return Key::of(NamedKey::Tab);
        case SDLK_SPACE: return Key::of(NamedKey::Space);
        case SDLK_BACKSPACE: return Key::of(NamedKey::Backspace);
        case SDLK_DELETE: return Key::of(NamedKey::Delete);
        case SDLK_ESCAPE: return Key::of(NamedKey::Escape);
        case SDLK_INSERT: return Key::of(NamedKey::Insert);
        case SDLK_HOME: return Key::of(NamedKey::Home);
        case SDLK_END: return Key::of(NamedKey::End);
        case SDLK_PAGEUP: return Key::of(NamedKey::PageUp);
        case SDLK_PAGEDOWN: return Key::of(NamedKey::PageDown);
        case SDLK_LEFT: return Key::of(NamedKey::ArrowLeft);
        case SDLK_RIGHT: return Key::of(NamedKey::ArrowRight);
        case SDLK_UP: return Key::of(NamedKey::ArrowUp);
        case SDLK_DOWN: return Key::of(NamedKey::ArrowDown);
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return Key::of(NamedKey::Shift);
        case SDLK_LCTRL:
        case SDLK_RCTRL: return Key::of(NamedKey::Control);
        case SDLK_LALT:
        case SDLK_RALT: return Key::of(NamedKey::Alt);
        case SDLK_MODE: return Key::of(NamedKey::AltGraph);
        case SDLK_LGUI:
        case SDLK_RGUI: return Key::of(NamedKey::Super);
        case SDLK_CAPSLOCK: return Key::of(NamedKey::CapsLock);
        case SDLK_NUMLOCKCLEAR: return Key::of(NamedKey::NumLock);
        case SDLK_SCROLLLOCK: return Key::of(NamedKey::ScrollLock);
        case SDLK_PRINTSCREEN: return Key::of(NamedKey::PrintScreen);
        case SDLK_PAUSE: return Key::of(NamedKey::Pause);
        case SDLK_APPLICATION: return Key::of(NamedKey::ContextMenu);
        default: break;
    }
    if (k >= SDLK_F1 && k <= SDLK_F12) return Key::of(offset(NamedKey::F1, k - SDLK_F1));
    // Printable keys carry the layout's (unshifted) character as their code; the rest are scancode
    // values with SDL's mask bit set.
    if ((k & SDLK_SCANCODE_MASK) == 0 && k >= 0x20 && k != 0x7F && k <= 0x10FFFF)
        return Key::character(utf8(static_cast<char32_t>(k)));
    return Key::of(NamedKey::Unidentified);
}

bool is_command_key_press(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN) return false;
    const Key key = key_from_keycode(event.key.keysym.sym);
    if (!types_no_text(key)) return false;
    // These keys also type no text, but they only modify or toggle. Counting them as commands
    // would end the frame's event handling at each Shift press.
    for (NamedKey held : {NamedKey::Shift, NamedKey::Control, NamedKey::Alt, NamedKey::AltGraph, NamedKey::Super,
                          NamedKey::CapsLock, NamedKey::NumLock, NamedKey::ScrollLock})
        if (key.is(held)) return false;
    return true;
}

// Leaves both slots empty. They are never full together: feed starts a commit only while no press
// is pending, and calls this before it stores a new press.
void KeyboardMerger::finish_pending(std::vector<KeyboardInput>& out) {
    if (commit_) {
        out.push_back(std::move(*commit_));
        commit_.reset();
    }
    if (!pending_) return;
    KeyboardInput e = std::move(*pending_);
    pending_.reset();
    if (e.logical_key.is_character()) {
        // Space keeps its name whatever text it typed; so does a press that typed exactly a space.
        if (e.logical_key.text == " " && key_from_keycode(pending_keycode_).is(NamedKey::Space))
            e.logical_key = Key::of(NamedKey::Space);
    } else if (!e.logical_key.is(NamedKey::Space)) {
        // Text input was on and the key typed nothing: the layout took it as a dead key.
        e.logical_key = Key::of(NamedKey::Dead);
    }
    auto sc = static_cast<std::size_t>(pending_scancode_);
    // Recorded only now, because the typed text decides the key: with Shift held, the A key is
    // remembered as "A" and its release says "A" even if Shift went up first.
    if (sc < pressed_as_.size()) pressed_as_[sc] = e.logical_key;
    out.push_back(std::move(e));
}

void KeyboardMerger::flush(std::vector<KeyboardInput>& out) { finish_pending(out); }

void KeyboardMerger::feed(const SDL_Event& ev, bool text_input, Entity window, std::vector<KeyboardInput>& out) {
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Settles the earlier press before this event is looked at. This keeps the output in
            // order, and a release that directly follows its press finds the final key in
            // pressed_as_.
            finish_pending(out);
            const SDL_Keysym& ks = ev.key.keysym;
            KeyboardInput e;
            e.key_code = key_code_from_scancode(ks.scancode);
            e.window = window;
            auto sc = static_cast<std::size_t>(ks.scancode);
            if (ev.type == SDL_KEYUP) {
                e.state = ButtonState::Released;
                // An entry equal to Key{} means no press was recorded for this scancode, so the
                // release falls back to the layout's key.
                e.logical_key =
                    sc < pressed_as_.size() && pressed_as_[sc] != Key{} ? pressed_as_[sc] : key_from_keycode(ks.sym);
                out.push_back(std::move(e));
                return;
            }
            e.repeat = ev.key.repeat != 0;
            e.logical_key = key_from_keycode(ks.sym);
            // With text input off no text will follow, so waiting would only delay the press and
            // then turn it into a dead key.
            if (!text_input || types_no_text(e.logical_key) || is_shortcut(ks.mod)) {
                if (sc < pressed_as_.size()) pressed_as_[sc] = e.logical_key;
                out.push_back(std::move(e));
                return;
            }
            // Wait for the text this press may type; the logical key is known only then.
            e.logical_key.text.clear();
            // Space keeps its name so that finish_pending does not take it for a dead key when no
            // text follows.
            if (!key_from_keycode(ks.sym).is(NamedKey::Space)) e.logical_key.named = NamedKey::Unidentified;
            pending_ = std::move(e);
            // Kept apart because the logical key no longer tells which key it was.
            pending_keycode_ = ks.sym;
            pending_scancode_ = ks.scancode;
            return;
        }
        case SDL_TEXTINPUT: {
            const char* text = ev.text.text;
            if (pending_) {
                // The press stays pending after this, so further chunks of text join the same
                // event.
                pending_->logical_key.text += text;
                return;
            }
            // The first chunk sets the window; later ones only add text until a key event or flush
            // sends the commit.
            if (!commit_) {
                commit_.emplace();
                commit_->window = window;
            }
            commit_->logical_key.text += text;
            return;
        }
        default: return;
    }
}

}  // namespace engine
