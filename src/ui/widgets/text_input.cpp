/*
 * Applies one key press to a text box's value, caret and selection. apply_key hands shortcuts to
 * apply_shortcut, sends typed characters to type_text and handles the named editing keys itself.
 * Caret and anchor are character positions, turned into byte offsets just before the storage is
 * edited. Edits that insert text call remove_selection first, so the text lands at the selection's
 * lower end.
 */
#include "ui/widgets/text_input.hpp"

#include <algorithm>
#include <string>

#include "base/utf8.hpp"

namespace tovik::ui {
namespace {

using engine::NamedKey;
using Storage = base::SecretString::Storage;

std::size_t count(const TextInput& input) { return base::utf8::char_count(input.text()); }

// The offset is found in the old text, before the insert shifts it. The caret advances by
// characters, not bytes: inserting "é" adds two bytes and moves it by one. No length limit is
// applied here; callers check max_len.
void insert_at_caret(TextInput& input, std::string_view text) {
    Storage& s = input.value.storage();
    s.insert(base::utf8::byte_offset(input.text(), input.cursor), text.data(), text.size());
    input.cursor += base::utf8::char_count(text);
}

// Bytes of multi-byte UTF-8 characters lie outside A to Z, so they pass through unchanged.
void lower_ascii(Storage& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// The typed or pasted text lives in a wiping buffer too: it is part of a password.
Storage prepared(std::string_view text, const TextInput& input) {
    Storage s(text.data(), text.size());
    if (input.mode == TextInputMode::Lowercase) lower_ascii(s);
    return s;
}

void type_text(TextInput& input, std::string_view text) {
    // Removing the selection first lets typing replace selected text in a box that is already
    // full.
    remove_selection(input);
    if (count(input) >= input.max_len) return;
    const Storage s = prepared(text, input);
    insert_at_caret(input, {s.data(), s.size()});
}

// The anchor may lie on either side of the caret, hence the min and max. An empty range counts as
// no selection, so copying it leaves the clipboard alone.
std::optional<std::string_view> selected_text(const TextInput& input) {
    if (!input.selection_anchor) return std::nullopt;
    const std::size_t lo = std::min(*input.selection_anchor, input.cursor);
    const std::size_t hi = std::max(*input.selection_anchor, input.cursor);
    std::string_view sel = base::utf8::char_slice(input.text(), lo, hi);
    if (sel.empty()) return std::nullopt;
    return sel;
}

// Returns whether the write succeeded; copy never flags the box.
bool copy(const TextInput& input, engine::Clipboard* clipboard) {
    if (input.mode == TextInputMode::Secret || clipboard == nullptr) return false;
    const auto sel = selected_text(input);
    return sel && clipboard->set_text(*sel).has_value();
}

bool paste(TextInput& input, engine::Clipboard* clipboard) {
    if (clipboard == nullptr) return false;
    auto read = clipboard->get_text();
    if (!read) return false;
    // The pasted text may be a password: move it into a wiping buffer and wipe the original.
    Storage pasted(read->data(), read->size());
    base::secure_wipe(read->data(), read->size());
    read.reset();

    // Reached only after a successful read, so a failed paste keeps the selection. The characters
    // removed here add to the room counted next.
    remove_selection(input);
    const std::size_t n = count(input);
    // The comparison keeps the unsigned subtraction from wrapping when the text is already longer
    // than max_len.
    std::size_t room = input.max_len > n ? input.max_len - n : 0;
    Storage taken;
    std::string_view rest(pasted.data(), pasted.size());
    while (!rest.empty() && room > 0) {
        // Takes a lead byte with its continuation bytes, so the limit cannot cut a character in
        // half. Skipped line breaks use no room: with room for 2, "a\r\nbc" pasted into a
        // single-line box gives "ab".
        std::size_t len = 1;
        while (len < rest.size() && base::utf8::is_continuation_byte(rest[len])) ++len;
        const std::string_view ch = rest.substr(0, len);
        rest.remove_prefix(len);
        if (ch == "\r") continue;
        if (ch == "\n" && !input.multiline) continue;
        taken.append(ch.data(), ch.size());
        --room;
    }
    if (input.mode == TextInputMode::Lowercase) lower_ascii(taken);
    insert_at_caret(input, {taken.data(), taken.size()});
    return true;
}

bool apply_shortcut(TextInput& input, const engine::Key& key, engine::Clipboard* clipboard) {
    if (key.text.size() != 1) return false;
    switch (key.text[0]) {
        case 'a':
        case 'A':
            input.selection_anchor = 0;
            input.cursor = count(input);
            return true;
        case 'c':
        // Copying changes nothing in the box, so it reports false even when it succeeds.
        case 'C': copy(input, clipboard); return false;
        case 'x':
        case 'X':
            // The text is deleted only after it reached the clipboard; in a Secret box copy
            // refuses, so cut leaves the text in place.
            if (!copy(input, clipboard)) return false;
            remove_selection(input);
            return true;
        case 'v':
        case 'V': return paste(input, clipboard);
        default: return false;
    }
}

}  // namespace

bool shortcut_state(const engine::ButtonInput<engine::KeyCode>& held) {
    using engine::KeyCode;
    return held.any_pressed({KeyCode::ControlLeft, KeyCode::ControlRight}) && !held.pressed(KeyCode::AltRight);
}

// Both byte offsets are taken before the erase. With "aéb", anchor 3 and caret 1, the range is
// bytes 1 to 4: three bytes go, "a" stays and the caret is at 1.
void remove_selection(TextInput& input) {
    if (!input.selection_anchor) return;
    const std::size_t lo = std::min(*input.selection_anchor, input.cursor);
    const std::size_t hi = std::max(*input.selection_anchor, input.cursor);
    const std::string_view text = input.text();
    const std::size_t b = base::utf8::byte_offset(text, lo);
    const std::size_t e = base::utf8::byte_offset(text, hi);
    input.value.storage().erase(b, e - b);
    input.cursor = lo;
    input.selection_anchor.reset();
}

bool apply_key(TextInput& input, const engine::Key& key, bool shortcut, engine::Clipboard* clipboard) {
    // Checked first, otherwise Control+A would type an "a". The named keys below are not reached
    // while a shortcut is held.
    if (shortcut) return apply_shortcut(input, key, clipboard);
    if (key.is_character()) {
        type_text(input, key.text);
        return true;
    }
    switch (key.named) {
        case NamedKey::Space: type_text(input, " "); return true;
        case NamedKey::Enter:
            if (!input.multiline || count(input) >= input.max_len) return false;
            remove_selection(input);
            insert_at_caret(input, "\n");
            return true;
        // The arrows drop the selection and step from the caret, not from the selection's edge.
        // They report true even at the ends of the text.
        case NamedKey::ArrowLeft:
            input.selection_anchor.reset();
            if (input.cursor > 0) --input.cursor;
            return true;
        case NamedKey::ArrowRight:
            input.selection_anchor.reset();
            if (input.cursor < count(input)) ++input.cursor;
            return true;
        case NamedKey::Home:
            input.selection_anchor.reset();
            input.cursor = 0;
            return true;
        case NamedKey::End:
            input.selection_anchor.reset();
            input.cursor = count(input);
            return true;
        case NamedKey::Backspace:
            if (input.selection_anchor) {
                remove_selection(input);
            } else if (input.cursor > 0) {
                // Erases the whole character before the caret: in "aé" with the caret at 2, bytes
                // 1 to 3 go and the caret becomes 1.
                const std::string_view text = input.text();
                const std::size_t e = base::utf8::byte_offset(text, input.cursor);
                const std::size_t b = base::utf8::byte_offset(text, input.cursor - 1);
                input.value.storage().erase(b, e - b);
                --input.cursor;
            }
            return true;
        case NamedKey::Delete:
            if (input.selection_anchor) {
                remove_selection(input);
            } else if (input.cursor < count(input)) {
                // The caret keeps its position, since the text after it moves up to it.
                const std::string_view text = input.text();
                const std::size_t b = base::utf8::byte_offset(text, input.cursor);
                const std::size_t e = base::utf8::byte_offset(text, input.cursor + 1);
                input.value.storage().erase(b, e - b);
            }
            return true;
        default: return false;
    }
}

}  // namespace tovik::ui
