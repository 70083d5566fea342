/*
 * Feeds hand-built SDL key and text events to a KeyboardMerger and checks the single stream of
 * KeyboardInput that comes out. The small builders make the events, merge runs them through a new
 * merger and flushes it, and describe turns each result into a short string to compare with a
 * table of sequences. The merger keeps state between calls, so the order of events matters and a
 * flush has to follow the last one fed. Further tests cover sequences cut into several batches and
 * the mapping from scancodes to physical key codes.
 */
#include "engine/window/keyboard.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace engine;

SDL_Event key(Uint32 type, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
    // Starting from a zeroed event leaves the fields not set below at a known value.
    SDL_Event e{};
    e.type = type;
    // The pressed state is derived from the event type, so the two cannot contradict each other in
    // a test sequence.
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}
SDL_Event down(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = KMOD_NONE) { return key(SDL_KEYDOWN, sc, sym, mod); }
// SDL reports a held key as further key-down events with the repeat flag set, not as a type of its
// own.
SDL_Event again(SDL_Scancode sc, SDL_Keycode sym) { return key(SDL_KEYDOWN, sc, sym, KMOD_NONE, true); }
SDL_Event up(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = KMOD_NONE) { return key(SDL_KEYUP, sc, sym, mod); }
SDL_Event text(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Copying one byte less than the array holds keeps the zero at its end, since the event was
    // cleared first. A longer text would be cut without notice, perhaps inside a UTF-8 character,
    // so test strings have to stay short.
    std::strncpy(e.text.text, t, sizeof e.text.text - 1);
    return e;
}

// "+KeyA a" is a press of the physical key A that typed "a"; "-" a release; "*" a repeat; a named
// logical key is written in brackets.
std::string describe(const KeyboardInput& k) {
    // The repeat flag is looked at only for presses; a release is written "-" whatever the flag
    // says.
    std::string s = k.state == ButtonState::Pressed ? (k.repeat ? "*" : "+") : "-";
    s += to_string(k.key_code);
    s += ' ';
    s += k.logical_key.is_character() ? k.logical_key.text : "[" + std::string(to_string(k.logical_key.named)) + "]";
    return s;
}

// Each call has its own merger, so nothing remembered from one sequence reaches the next. The
// whole sequence counts as one batch, with a single flush after the last event.
std::vector<std::string> merge(const std::vector<SDL_Event>& events, bool text_input = true) {
    KeyboardMerger merger;
    std::vector<KeyboardInput> out;
    for (const auto& e : events) merger.feed(e, text_input, Entity::null(), out);
    // Without the flush, input the merger still holds back for possible text would be missing from
    // the result.
    merger.flush(out);
    std::vector<std::string> described;
    for (const auto& k : out) described.push_back(describe(k));
    return described;
}

// Control alone makes a shortcut, for which no text event comes, so the letter has to be taken
// from the keycode. Together with AltGr it types, and the text event decides the character.
constexpr Uint16 ctrl = KMOD_LCTRL;
constexpr Uint16 shift = KMOD_LSHIFT;
constexpr Uint16 altgr = KMOD_MODE;
// The keycode is that of an ordinary equals key, so only the lack of a text event while text input
// is on tells the merger that the key is dead.
constexpr SDL_Keycode dead_acute = SDLK_EQUALS;  // what SDL reports for the dead key beside Backspace

// One sequence and the stream it must give. The two lists need not be equally long, because a text
// event is folded into its key press.
struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<std::string> expected;
    // Rows may leave this out and then run with text input on; only the last row of the table
    // turns it off.
    bool text_input = true;
};

// Recorded sequences as SDL delivers them on X11 with text input on.
const std::vector<Case>& cases() {
    // Take the AltGr row: the press of Q is followed by the text "@", and both become "+KeyQ @".
    // The release carries only the keycode q but must read "-KeyQ @", so the merger has to
    // remember what each press typed. Text that belongs to no key press, as from an input method,
    // becomes a press of Unidentified, and neighbouring chunks are joined into one. Enter and
    // Space stay named keys: the typed space is dropped, while a commit after Enter is reported
    // separately.
    static const std::vector<Case> table = {
        {"plain letters",
         {down(SDL_SCANCODE_H, SDLK_h), text("h"), up(SDL_SCANCODE_H, SDLK_h), down(SDL_SCANCODE_I, SDLK_i), text("i"),
          up(SDL_SCANCODE_I, SDLK_i)},
         {"+KeyH h", "-KeyH h", "+KeyI i", "-KeyI i"}},
        {"space is one named key, not also a typed space",
         {down(SDL_SCANCODE_SPACE, SDLK_SPACE), text(" "), up(SDL_SCANCODE_SPACE, SDLK_SPACE)},
         {"+Space [Space]", "-Space [Space]"}},
        {"shift gives the shifted character",
         {down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), down(SDL_SCANCODE_A, SDLK_a, shift), text("A"),
          up(SDL_SCANCODE_A, SDLK_a, shift), up(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT)},
         {"+ShiftLeft [Shift]", "+KeyA A", "-KeyA A", "-ShiftLeft [Shift]"}},
        {"control shortcuts keep their letter though no text comes",
         {down(SDL_SCANCODE_LCTRL, SDLK_LCTRL), down(SDL_SCANCODE_A, SDLK_a, ctrl), up(SDL_SCANCODE_A, SDLK_a, ctrl),
          down(SDL_SCANCODE_C, SDLK_c, ctrl), down(SDL_SCANCODE_V, SDLK_v, ctrl), down(SDL_SCANCODE_X, SDLK_x, ctrl),
          down(SDL_SCANCODE_Z, SDLK_z, ctrl), up(SDL_SCANCODE_LCTRL, SDLK_LCTRL)},
         {"+ControlLeft [Control]", "+KeyA a", "-KeyA a", "+KeyC c", "+KeyV v", "+KeyX x", "+KeyZ z",
          "-ControlLeft [Control]"}},
        {"control with shift still names the letter", {down(SDL_SCANCODE_C, SDLK_c, ctrl | shift)}, {"+KeyC c"}},
        {"altgr types the layout's third-level character",
         {down(SDL_SCANCODE_RALT, SDLK_MODE), down(SDL_SCANCODE_Q, SDLK_q, altgr), text("@"),
          up(SDL_SCANCODE_Q, SDLK_q, altgr), up(SDL_SCANCODE_RALT, SDLK_MODE)},
         {"+AltRight [AltGraph]", "+KeyQ @", "-KeyQ @", "-AltRight [AltGraph]"}},
        {"control held with altgr types rather than making a shortcut",
         {down(SDL_SCANCODE_LCTRL, SDLK_LCTRL), down(SDL_SCANCODE_RALT, SDLK_MODE),
          down(SDL_SCANCODE_C, SDLK_c, ctrl | altgr), text("\xC2\xA9")},
         {"+ControlLeft [Control]", "+AltRight [AltGraph]", "+KeyC \xC2\xA9"}},
        {"dead key then a letter types the composed character",
         {down(SDL_SCANCODE_EQUALS, dead_acute), up(SDL_SCANCODE_EQUALS, dead_acute), down(SDL_SCANCODE_E, SDLK_e),
          text("\xC3\xA9"), up(SDL_SCANCODE_E, SDLK_e)},
         {"+Equal [Dead]", "-Equal [Dead]", "+KeyE \xC3\xA9", "-KeyE \xC3\xA9"}},
        {"an input-method commit in several chunks arrives whole",
         {text("\xE6\x97\xA5\xE6\x9C\xAC"), text("\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99")},
         {"+Unidentified \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99"}},
        {"a commit right after Enter is not taken as Enter's text",
         {down(SDL_SCANCODE_RETURN, SDLK_RETURN), text("\xE8\xAA\x9E"), up(SDL_SCANCODE_RETURN, SDLK_RETURN)},
         {"+Enter [Enter]", "+Unidentified \xE8\xAA\x9E", "-Enter [Enter]"}},
        {"key repeat gives repeated presses with their text",
         {down(SDL_SCANCODE_A, SDLK_a), text("a"), again(SDL_SCANCODE_A, SDLK_a), text("a"),
          again(SDL_SCANCODE_A, SDLK_a), text("a"), up(SDL_SCANCODE_A, SDLK_a)},
         {"+KeyA a", "*KeyA a", "*KeyA a", "-KeyA a"}},
        {"named keys pass through",
         {down(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), down(SDL_SCANCODE_LEFT, SDLK_LEFT),
          down(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), down(SDL_SCANCODE_F5, SDLK_F5)},
         {"+Backspace [Backspace]", "+ArrowLeft [ArrowLeft]", "+Escape [Escape]", "+F5 [F5]"}},
        {"a press at the end of a batch waits for no more text",
         {down(SDL_SCANCODE_B, SDLK_b), text("b"), down(SDL_SCANCODE_SPACE, SDLK_SPACE)},
         {"+KeyB b", "+Space [Space]"}},
        {"with text input off a key names its unshifted character",
         {down(SDL_SCANCODE_A, SDLK_a, shift), up(SDL_SCANCODE_A, SDLK_a, shift), down(SDL_SCANCODE_SPACE, SDLK_SPACE)},
         {"+KeyA a", "-KeyA a", "+Space [Space]"},
         false},
    };
    return table;
}

TEST(KeyboardMerger, merges_recorded_sdl_sequences_into_one_stream) {
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the row's name tells which
    // sequence failed.
    for (const auto& c : cases()) EXPECT_EQ(merge(c.events, c.text_input), c.expected) << c.name;
}

TEST(KeyboardMerger, the_merge_does_not_depend_on_where_a_batch_ends) {
    // A key's text arrives in the same pump as the key, so a batch never ends between them; a batch
    // ending after a finished key must not change the stream.
    KeyboardMerger merger;
    // The output vector and the merger are shared by all three batches, so whatever is remembered
    // has to survive the flushes.
    std::vector<KeyboardInput> out;
    merger.feed(down(SDL_SCANCODE_A, SDLK_a), true, Entity::null(), out);
    merger.feed(text("a"), true, Entity::null(), out);
    merger.flush(out);
    // The press of A was finished by the flush before, so this text must not be attached to it,
    // although A is still down.
    merger.feed(text("\xE8\xAA\x9E"), true, Entity::null(), out);
    merger.flush(out);
    // The release comes two flushes after its press and still has to carry the "a" typed then.
    merger.feed(up(SDL_SCANCODE_A, SDLK_a), true, Entity::null(), out);
    merger.flush(out);
    std::vector<std::string> got;
    for (auto& k : out) got.push_back(describe(k));
    // The parentheses keep the commas inside the braces from being read as separators of macro
    // arguments.
    EXPECT_EQ(got, (std::vector<std::string>{"+KeyA a", "+Unidentified \xE8\xAA\x9E", "-KeyA a"}));
}

TEST(KeyCodes, physical_keys_map_by_position) {
    struct Row {
        SDL_Scancode sc;
        KeyCode code;
    };
    // Some rows guard against simple arithmetic on the codes: SDL numbers the 0 key after 9, not
    // before 1. NONUSHASH, found on ISO keyboards, counts as Backslash, and a key without a code
    // of its own, such as volume up, gives Unidentified.
    const Row rows[] = {{SDL_SCANCODE_A, KeyCode::KeyA},
                        {SDL_SCANCODE_Z, KeyCode::KeyZ},
                        {SDL_SCANCODE_1, KeyCode::Digit1},
                        {SDL_SCANCODE_0, KeyCode::Digit0},
                        {SDL_SCANCODE_SLASH, KeyCode::Slash},
                        {SDL_SCANCODE_GRAVE, KeyCode::Backquote},
                        {SDL_SCANCODE_NONUSHASH, KeyCode::Backslash},
                        {SDL_SCANCODE_F12, KeyCode::F12},
                        {SDL_SCANCODE_UP, KeyCode::ArrowUp},
                        {SDL_SCANCODE_KP_PERIOD, KeyCode::NumpadDecimal},
                        {SDL_SCANCODE_LCTRL, KeyCode::ControlLeft},
                        {SDL_SCANCODE_RALT, KeyCode::AltRight},
                        {SDL_SCANCODE_RGUI, KeyCode::SuperRight},
                        {SDL_SCANCODE_VOLUMEUP, KeyCode::Unidentified}};
    // Comparing the names instead of the enum values makes a failure readable, and the scancode
    // printed with it identifies the row.
    for (const auto& r : rows) EXPECT_EQ(to_string(key_code_from_scancode(r.sc)), to_string(r.code)) << r.sc;
}

}  // namespace
