/*
 * Keeps a six-character code spread over single-character boxes and edits it as one value.
 * handle_code_input copies the box texts into a CodeEditor, applies the frame's key presses there,
 * then writes changed texts and the final focus back to the entities. redirect_code_box_click
 * moves the focus after a press, and update_code_digit_display copies each box's text to its child
 * text and shows or hides its caret. These steps meet in the components: the TextInput holds the
 * character, InputFocused marks the active box, and the border colour has to change along with it.
 */
#include "ui/login/code_input.hpp"

#include <algorithm>
#include <utility>

#include "engine/app/state.hpp"
#include "states/states.hpp"
#include "base/secret.hpp"
#include "base/utf8.hpp"
#include "ui/login/plugin.hpp"
#include "ui/widgets/text_input.hpp"
#include "ui/widgets/text_input_nodes.hpp"

namespace tovik::ui::login {
namespace {

namespace eui = engine::ui;
using engine::Entity;

constexpr float kCodeDigitSize = 24.0f;

// A box as found this frame; its place in the sorted list is also its index in CodeEditor's
// values.
struct Box {
    Entity entity;
    std::size_t position = 0;
    bool focused = false;
};

// The sort gives every caller the same left-to-right order, so none of them depends on the order
// in which the query yields entities.
std::vector<Box> boxes_in_order(const CodeBoxQuery& boxes) {
    std::vector<Box> out;
    for (auto [e, input, first, second, focused] : boxes)
        out.push_back(Box{e, code_box_position(first, second), focused});
    std::stable_sort(out.begin(), out.end(), [](const Box& a, const Box& b) { return a.position < b.position; });
    return out;
}

void set_border(CodeBorderQuery& borders, Entity e, eui::Color color) {
    if (auto border = borders.get(e)) border->set_if_neq(eui::BorderColor{color});
}

// Focus marker and border colour change together here; changing one alone would highlight a box
// that does not receive the keys.
void move_focus(engine::Commands& commands, CodeBorderQuery& borders, const UiTheme& theme, Entity from, Entity to) {
    commands.entity(from).remove<InputFocused>();
    set_border(borders, from, theme.border);
    commands.entity(to).insert(InputFocused{});
    set_border(borders, to, theme.border_focus);
}

// Edits the six values held as texts; the entities are written back once the frame's keys are done.
class CodeEditor {
public:
    // The values must not be empty, since last() subtracts one from their count. The history is
    // held by reference and outlives the editor, so undo reaches back over earlier frames.
    CodeEditor(std::vector<base::SecretString> values, std::size_t focus, std::vector<CodeSnapshot>& history)
        : values_(std::move(values)), focus_(focus), history_(history) {}

    std::size_t focus() const { return focus_; }
    const std::vector<base::SecretString>& values() const { return values_; }

    // On a filled box this clears the character and stays; on an empty box it only steps left. The
    // step changes no text, so it takes no snapshot and undo does not count it. From an empty box
    // 3, two presses move to box 2 and then clear it.
    void backspace() {
        if (values_[focus_].view().empty()) {
            if (focus_ > 0) --focus_;
            return;
        }
        snapshot();
        values_[focus_] = base::SecretString();
    }
    // Only the first kept character is used, replacing what the box held, and the focus moves
    // right but stops at the last box. Text without a usable character leaves values, focus and
    // history alone.
    void type(std::string_view text) {
        const auto kept = keep_code_characters(text);
        if (!kept) return;
        snapshot();
        values_[focus_] = base::SecretString(kept->substr(0, 1));
        focus_ = std::min(last(), focus_ + 1);
    }
    // The snapshot is taken once before the loop, so one undo reverts the whole paste. Pasting
    // "12" at box 1 fills boxes 1 and 2 and puts the focus on 3; "ABC" at box 4 fills 4 and 5,
    // drops the C and leaves the focus on 5.
    void paste(std::string_view text) {
        const auto kept = keep_code_characters(text);
        if (!kept) return;
        snapshot();
        // A whole code (or more) always lands from the first box, wherever the caret was.
        std::size_t at = kept->size() < values_.size() ? focus_ : 0;
        std::size_t written = at;
        for (char c : *kept) {
            if (at >= values_.size()) break;
            values_[at] = base::SecretString(std::string_view(&c, 1));
            written = at++;
        }
        focus_ = std::min(last(), written + 1);
    }
    // Restores the texts and the focus from before the latest edit and uses that snapshot up;
    // there is no redo.
    void undo() {
        if (history_.empty()) return;
        CodeSnapshot newest = std::move(history_.back());
        history_.pop_back();
        for (std::size_t i = 0; i < values_.size() && i < newest.values.size(); ++i)
            values_[i] = std::move(newest.values[i]);
        focus_ = std::min(last(), newest.focus);
    }

private:
    std::size_t last() const { return values_.size() - 1; }
    // Has to run before an edit touches the values, as it stores the state that undo returns to.
    void snapshot() {
        CodeSnapshot s;
        for (const auto& v : values_) s.values.emplace_back(v.view());
        s.focus = focus_;
        history_.push_back(std::move(s));
    }

    std::vector<base::SecretString> values_;
    std::size_t focus_;
    std::vector<CodeSnapshot>& history_;
};

// Accepts both cases, so the shortcuts also work with Shift or Caps Lock.
bool single_character(std::string_view text, char lower) {
    return text.size() == 1 && (text[0] == lower || text[0] == lower - 'a' + 'A');
}

}  // namespace

// The second group's index 1 gives position 4.
std::size_t code_box_position(const CodeInputFirst* first, const CodeInputSecond* second) {
    if (first) return first->index;
    return second ? 3 + second->index : 0;
}

// " ab-3c" becomes "AB3C". Testing single bytes is sound for UTF-8, because every byte of a
// multi-byte character lies outside these ASCII ranges and is dropped.
std::optional<std::string> keep_code_characters(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            out.push_back(c);
        else if (c >= 'A' && c <= 'Z')
            out.push_back(c);
        else if (c >= 'a' && c <= 'z')
            out.push_back(static_cast<char>(c - 'a' + 'A'));
    }
    if (out.empty()) return std::nullopt;
    return out;
}

void spawn_code_cell(engine::ChildBuilder& row, const UiTheme& theme, CodeGroup group, std::size_t index) {
    eui::Node node;
    node.style.width = eui::px(kCodeBoxWidth);
    node.style.height = eui::px(kCodeBoxHeight);
    node.style.border = eui::Edges::all(1);
    node.style.align_items = eui::AlignItems::Center;
    node.style.justify_content = eui::JustifyContent::Center;

    TextInput input;
    input.max_len = 1;
    input.mode = TextInputMode::Plain;

    eui::Node caret;
    caret.style.width = eui::px(2);
    caret.style.height = eui::px(26);
    caret.style.margin.left = 1;

    eui::Text digit("", theme.font_regular, kCodeDigitSize, theme.text);
    digit.paragraph.justify = eui::JustifyText::Center;
    // A code is a secret: its digit never enters the font library's cache, and is wiped when replaced.
    digit.paragraph.spans[0].secret = true;

    auto box =
        row.spawn(std::move(node), eui::BorderRadius::all(theme.radius), eui::BackgroundColor{theme.surface_raised},
                  eui::BorderColor{theme.border}, eui::Interaction::None, std::move(input), UiInput{}, SpecialInput{});
    // The marker's index is what code_box_position later reads to order the boxes.
    if (group == CodeGroup::First)
        box.insert(CodeInputFirst{index});
    else
        box.insert(CodeInputSecond{index});
    // Both children start blank or hidden; update_code_digit_display finds them by their marker
    // components and fills them in.
    box.with_children([&](engine::ChildBuilder& b) {
        b.spawn(eui::Node{}, std::move(digit), CodeDigitText{});
        b.spawn(std::move(caret), eui::BackgroundColor{theme.text}, eui::Visibility::Hidden, CodeDigitCursor{});
    });
}

void spawn_code_boxes(engine::ChildBuilder& row, const UiTheme& theme) {
    for (std::size_t i = 0; i < 3; ++i) spawn_code_cell(row, theme, CodeGroup::First, i);
    for (std::size_t i = 0; i < 3; ++i) spawn_code_cell(row, theme, CodeGroup::Second, i);
}

void handle_code_input(engine::Commands commands, engine::EventReader<engine::KeyboardInput> keys,
                       engine::Res<engine::ButtonInput<engine::KeyCode>> held,
                       engine::NonSend<engine::SystemClipboard> clipboard, CodeBoxQuery boxes,
                       engine::Res<UiTheme> theme, CodeBorderQuery borders, engine::Local<CodeUndo> undo) {
    const std::vector<Box> order = boxes_in_order(boxes);
    auto focused = std::find_if(order.begin(), order.end(), [](const Box& b) { return b.focused; });
    if (focused == order.end()) {
        // Keys typed while no box has the focus are dropped, never replayed later.
        keys.clear();
        return;
    }

    // Snapshots belong to one set of entities. Comparing before the check for keys drops the old
    // form's history even in a frame without typing.
    std::vector<Entity> entities;
    for (const Box& b : order) entities.push_back(b.entity);
    if (entities != undo->boxes) {
        undo->boxes = entities;
        undo->history.clear();
    }
    // A frame without keys edits nothing: the values are not even read.
    if (keys.is_empty()) return;

    const bool ctrl = shortcut_state(*held);
    std::vector<base::SecretString> values;
    // Read in box order, so value i belongs to order[i] until the write-back below.
    for (const Box& b : order) values.emplace_back(std::get<1>(*boxes.get(b.entity)).get().text());
    const std::size_t start = static_cast<std::size_t>(focused - order.begin());
    CodeEditor editor(std::move(values), start, undo->history);

    for (const engine::KeyboardInput& event : keys.read()) {
        if (event.state != engine::ButtonState::Pressed) continue;
        const engine::Key& key = event.logical_key;
        // Tested before the shortcuts, so Backspace acts the same with or without the shortcut key
        // held.
        if (key.is(engine::NamedKey::Backspace)) {
            editor.backspace();
        } else if (!key.is_character()) {
            continue;
        } else if (ctrl) {
            // Other characters pressed with the shortcut key do nothing instead of being typed. An
            // unreadable clipboard counts as empty text, which paste ignores.
            if (single_character(key.text, 'z'))
                editor.undo();
            else if (single_character(key.text, 'v'))
                editor.paste(clipboard->get_text().value_or(""));
        } else {
            editor.type(key.text);
        }
    }
    // Trimmed once after all keys, from the oldest end: 103 snapshots lose the first 3.
    if (undo->history.size() > kCodeUndoLimit)
        undo->history.erase(undo->history.begin(),
                            undo->history.begin() + static_cast<std::ptrdiff_t>(undo->history.size() - kCodeUndoLimit));

    for (std::size_t i = 0; i < order.size(); ++i) {
        auto found = boxes.get(order[i].entity);
        auto& input = std::get<1>(*found);
        if (input.get().text() != editor.values()[i].view()) {
            input->set_text(editor.values()[i].view());
            // The cursor goes behind the text, 1 for a filled box and 0 for a cleared one; an old
            // selection could point past the new text.
            input->cursor = base::utf8::char_count(input.get().text());
            input->selection_anchor.reset();
        }
    }
    // Several keys in one frame cause a single move, from the starting box to the final one.
    if (editor.focus() != start)
        move_focus(commands, borders, *theme, order[start].entity, order[editor.focus()].entity);
}

// With boxes 0 and 1 filled, a press on any box puts the focus on box 2, so the code is filled
// without gaps.
void redirect_code_box_click(engine::Commands commands,
                             engine::Query<const eui::Interaction, engine::Changed<eui::Interaction>,
                                           engine::Or<engine::With<CodeInputFirst>, engine::With<CodeInputSecond>>>
                                 pressed,
                             CodeBoxQuery boxes, engine::Res<UiTheme> theme, CodeBorderQuery borders) {
    bool any_press = false;
    for (eui::Interaction i : pressed) any_press = any_press || i == eui::Interaction::Pressed;
    if (!any_press) return;
    const std::vector<Box> order = boxes_in_order(boxes);
    auto empty = std::find_if(order.begin(), order.end(),
                              [&](const Box& b) { return std::get<1>(*boxes.get(b.entity)).get().text().empty(); });
    // All six filled: the player may pick a box to overwrite.
    if (empty == order.end()) return;
    // Clears every other focused box, including the one the click itself has just focused.
    for (const Box& b : order) {
        if (!b.focused || b.entity == empty->entity) continue;
        commands.entity(b.entity).remove<InputFocused>();
        set_border(borders, b.entity, theme->border);
    }
    commands.entity(empty->entity).insert(InputFocused{});
    set_border(borders, empty->entity, theme->border_focus);
}

void update_code_digit_display(engine::Query<const TextInput, const engine::Children, engine::Has<InputFocused>,
                                             engine::Or<engine::With<CodeInputFirst>, engine::With<CodeInputSecond>>>
                                   boxes,
                               engine::Query<eui::Text, engine::With<CodeDigitText>> digits,
                               engine::Query<eui::Visibility, engine::With<CodeDigitCursor>> carets,
                               engine::Res<CursorBlinkState> blink) {
    // Digits and carets follow the boxes and the blink alone: nothing touched, nothing to write.
    if (!boxes.changed() && !digits.changed() && !carets.changed() && !blink.is_changed()) return;
    for (auto [input, children, focused] : boxes) {
        // Inherited lets a shown caret still disappear with a hidden parent.
        const eui::Visibility caret = focused && blink->visible ? eui::Visibility::Inherited : eui::Visibility::Hidden;
        for (Entity child : children) {
            if (auto digit = digits.get(child)) {
                // Written only when it differs: a written text is laid out and drawn again.
                const auto& spans = digit->get().paragraph.spans;
                // A span not yet marked secret is rewritten even when its text already matches, so
                // that the mark gets set.
                if (spans.empty() || !spans[0].secret || spans[0].text != input.text()) {
                    auto& text = *(*digit);
                    if (text.paragraph.spans.empty()) text.paragraph.spans.emplace_back();
                    eui::TextSpan& span = text.paragraph.spans[0];
                    span.secret = true;
                    // Wipes the full capacity, not just the current length, and does so before the
                    // assignment, which could switch to another buffer and leave the old character
                    // behind.
                    if (span.text.capacity() > 0) base::secure_wipe(span.text.data(), span.text.capacity());
                    span.text.assign(input.text());
                }
            }
            if (auto visibility = carets.get(child)) visibility->set_if_neq(caret);
        }
    }
}

// The redirect must follow handle_input_focus, or that system's choice of the clicked box would
// override it. Running the display after the editing lets a typed character appear in the same
// frame.
void add_code_box_systems(engine::App& app) {
    app.add_systems(engine::Update, engine::system(handle_code_input)
                                        .when_inputs_change()
                                        .in_set(LoginSystems::SignInFlow)
                                        .run_if(engine::in_state(AppState::Launcher)));
    app.add_systems(engine::Update, engine::systems(engine::system(redirect_code_box_click).after(handle_input_focus),
                                                    engine::system(update_code_digit_display).after(handle_code_input))
                                        .when_inputs_change()
                                        .in_set(LoginSystems::CodeBoxes)
                                        .run_if(engine::in_state(AppState::Launcher)));
}

}  // namespace tovik::ui::login
