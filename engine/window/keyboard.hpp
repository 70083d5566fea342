#pragma once
// SDL reports a key press and the text it typed as two events (and an input-method commit as text
// alone). KeyboardMerger turns that into one stream of KeyboardInput: a press followed by its text
// becomes one character event; a shortcut (Control or Alt without AltGr) keeps the layout's
// character for the key, since SDL sends no text for it; a press that typed nothing while text
// input is on is a dead key; text without a key (an input-method commit, possibly in several
// chunks) becomes one character event holding the whole commit.
#include <SDL.h>

#include <array>
#include <optional>
#include <vector>

#include "engine/window/input.hpp"

namespace engine {

KeyCode key_code_from_scancode(SDL_Scancode scancode);
// The logical key SDL's key code stands for, without any typed text.
Key key_from_keycode(SDL_Keycode keycode);
// A press of a key that types nothing and is not a modifier or a lock (Tab, Enter, Escape, the
// arrows, Backspace): what the program does with it may change where the keys after it go.
bool is_command_key_press(const SDL_Event& event);

class KeyboardMerger {
public:
    // Takes one event (others than key and text events are ignored); finished keyboard events are
    // appended to out. text_input says whether SDL delivers typed text at the moment.
    void feed(const SDL_Event& event, bool text_input, Entity window, std::vector<KeyboardInput>& out);
    // Ends a batch of events: a press still waiting for its text goes out without it.
    void flush(std::vector<KeyboardInput>& out);

private:
    void finish_pending(std::vector<KeyboardInput>& out);

    std::optional<KeyboardInput> pending_;  // a press whose typed text may follow
    std::optional<KeyboardInput> commit_;   // text that arrived without a key
    SDL_Keycode pending_keycode_ = SDLK_UNKNOWN;
    SDL_Scancode pending_scancode_ = SDL_SCANCODE_UNKNOWN;
    // The logical key each physical key pressed last, so that its release names the same key.
    std::array<Key, SDL_NUM_SCANCODES> pressed_as_{};
};

}  // namespace engine
