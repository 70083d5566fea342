#pragma once
// Keyboard editing of a focused text box: typing, caret movement, deletion, select-all and
// clipboard copy, cut and paste, all by character positions.
#include <cstddef>

#include "engine/window/clipboard.hpp"
#include "engine/window/input.hpp"
#include "ui/components.hpp"

namespace tovik::ui {

// Control held without AltRight. AltGr arrives as Control+AltRight, and a character typed with it
// must be inserted, not taken as a shortcut.
bool shortcut_state(const engine::ButtonInput<engine::KeyCode>& held);

// Applies one key press to the box; returns whether the box counts as changed (the key table's
// flag, which other systems act on even when the value stayed the same).
bool apply_key(TextInput& input, const engine::Key& key, bool shortcut, engine::Clipboard* clipboard);

// Removes the selected characters when a selection is present; the caret goes to its lower end.
void remove_selection(TextInput& input);

}  // namespace tovik::ui
