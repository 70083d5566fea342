#include "ui/widgets/text_input_nodes.hpp"

#include <cmath>

#include "ui/widgets/input_display.hpp"
#include "base/utf8.hpp"

namespace tovik::ui {
namespace {

namespace eui = engine::ui;

eui::Text piece_text(std::string text, const InputTextStyle& style, eui::Color color) {
    eui::Text t(std::move(text), style.font, style.size, color);
    t.paragraph.linebreak = eui::LineBreak::NoWrap;
    t.paragraph.justify = eui::JustifyText::Left;
    return t;
}

eui::Node hidden_piece(float shrink) {
    eui::Node n;
    n.style.display = eui::Display::None;
    n.style.flex_grow = 0.0f;
    n.style.flex_shrink = shrink;
    return n;
}

// A revealed password reaches a piece's text in the clear: wipe what a piece held before it is
// replaced, so no earlier copy stays behind in freed memory.
void replace_text(std::string& target, std::string_view text) {
    if (target.capacity() > 0) base::secure_wipe(target.data(), target.capacity());
    target.clear();
    target.append(text.data(), text.size());
}

// The pieces of a password box are secret spans whether masked or not: a revealed password is
// then never shaped into the font library's cache, and every copy of a piece (the component, the
// layout's) wipes its text when it goes, also when the box is despawned.
// Written only when it differs: a write marks the text changed, and a changed text is laid out and
// drawn again.
void set_piece(engine::Mut<eui::Text>& t, std::string_view text, bool secret) {
    const auto& spans = t.get().paragraph.spans;
    if (!spans.empty() && spans[0].secret == secret && spans[0].text == text) return;
    if (t->paragraph.spans.empty()) t->paragraph.spans.emplace_back();
    eui::TextSpan& span = t->paragraph.spans[0];
    span.secret = secret;
    if (span.text != text) replace_text(span.text, text);
}

void set_display(engine::Mut<eui::Node>& node, bool displayed) {
    const eui::Display d = displayed ? eui::Display::Flex : eui::Display::None;
    if (node.get().style.display != d) node->style.display = d;
}

void unfocus(engine::Commands& commands, engine::Entity e,
             engine::Query<eui::BorderColor, engine::With<UiInput>>& borders, const UiTheme& theme) {
    commands.entity(e).remove<InputFocused>();
    if (auto border = borders.get(e)) (*border)->color = theme.border;
}

}  // namespace

void spawn_input_internals(engine::ChildBuilder& parent, const InputTextStyle& style, const UiTheme& theme,
                           std::string initial_text, eui::Color initial_color, float right_reserve) {
    eui::Node inner;
    inner.style.position_type = eui::PositionType::Absolute;
    inner.style.left = eui::px(theme.spacing_md);
    inner.style.right = eui::px(theme.spacing_md + right_reserve);
    inner.style.top = eui::px(0);
    inner.style.bottom = eui::px(0);
    inner.style.flex_direction = eui::FlexDirection::Row;
    inner.style.justify_content = eui::JustifyContent::FlexStart;
    inner.style.align_items = eui::AlignItems::Center;
    inner.style.overflow = {eui::OverflowAxis::Clip, eui::OverflowAxis::Clip};

    parent.spawn(std::move(inner), InputInner{}).with_children([&](engine::ChildBuilder& row) {
        row.spawn(eui::Node{}, piece_text(std::move(initial_text), style, initial_color), InputTextDisplay{});
        row.spawn(hidden_piece(0.0f), piece_text("", style, theme.text), InputTextBefore{});
        row.spawn(hidden_piece(0.0f), piece_text("", style, theme.text), InputTextSelected{},
                  eui::BackgroundColor{with_alpha(theme.accent, 0.45f)});
        eui::Node bar;
        bar.style.width = eui::px(2);
        bar.style.height = eui::px(20);
        row.spawn(std::move(bar), eui::BackgroundColor{{1, 1, 1, 1}}, eui::Visibility::Hidden, InputCursorBar{});
        row.spawn(hidden_piece(1.0f), piece_text("", style, theme.text), InputTextAfter{});
    });
}

void update_input_display(engine::Query<const TextInput, const engine::Children, engine::Has<InputFocused>,
                                        engine::Optional<const PasswordReveal>>
                              inputs,
                          engine::Query<const engine::Children, engine::With<InputInner>> inners, PieceQuery pieces,
                          CaretQuery carets, engine::Res<UiTheme> theme, engine::Res<CursorBlinkState> blink) {
    // The pieces are a function of what the queries and the two resources hold, and the writes below
    // only bring them back to it: with nothing of that touched since the last run there is nothing to
    // do. The pieces' own queries count too, so a piece written or replaced elsewhere is redone.
    if (!inputs.changed() && !inners.changed() && !pieces.changed() && !carets.changed() && !theme.is_changed() &&
        !blink.is_changed())
        return;
    for (auto [input, children, focused, reveal] : inputs) {
        const engine::Children* row = &children;
        for (engine::Entity child : children) {
            if (auto inner = inners.get(child)) {
                row = &*inner;
                break;
            }
        }
        const InputPieces p = compute_input_pieces(input, focused, reveal && reveal->value);
        const bool secret = input.mode == TextInputMode::Secret;
        for (engine::Entity e : *row) {
            if (auto piece = pieces.get(e)) {
                auto& [entity, node, text, is_display, is_before, is_selected, is_after] = *piece;
                (void)entity;
                if (is_display) {
                    set_display(node, !focused);
                    set_piece(text, p.display.view(), secret);
                    const eui::Color c = p.display_is_placeholder ? theme->text_muted : theme->text;
                    if (text.get().paragraph.spans[0].color != c) text->paragraph.spans[0].color = c;
                } else if (is_before) {
                    set_display(node, focused);
                    if (focused) set_piece(text, p.before.view(), secret);
                } else if (is_selected) {
                    set_display(node, focused && p.selection_shown);
                    if (focused && p.selection_shown) set_piece(text, p.selected.view(), secret);
                } else if (is_after) {
                    set_display(node, focused);
                    if (focused) set_piece(text, p.after.view(), secret);
                }
            } else if (auto caret = carets.get(e)) {
                auto& [entity, visibility, background] = *caret;
                (void)entity;
                const bool shown = focused && p.caret_shown && blink->visible;
                const eui::Visibility v = shown ? eui::Visibility::Visible : eui::Visibility::Hidden;
                if (visibility.get() != v) *visibility = v;
                if (shown && background.get().color != eui::Color{1, 1, 1, 1}) background->color = {1, 1, 1, 1};
            }
        }
    }
}

void update_input_scroll(engine::Query<TextInput, const eui::ComputedNode, engine::Has<InputFocused>> inputs,
                         engine::Res<UiTheme> theme) {
    // The offset follows the box, its laid-out width, its focus and the theme; a run brings it to a
    // value the next run keeps, so a frame that touched none of them has nothing to move.
    if (!inputs.changed() && !theme.is_changed()) return;
    for (auto [input, node, focused] : inputs) {
        const TextInput& in = input.get();
        if (in.multiline) continue;
        const std::size_t offset = scrolled_offset(in, focused, node.logical_size().x, theme->font_size_md);
        if (offset != in.scroll_offset) input->scroll_offset = offset;
    }
}

void handle_input_focus(
    engine::Commands commands,
    engine::Query<engine::Entity, const eui::Interaction, const TextInput, const eui::ComputedNode,
                  engine::Has<InputFocused>, engine::With<UiInput>, engine::Changed<eui::Interaction>>
        pressed,
    engine::Query<engine::Entity, engine::With<InputFocused>> focused,
    engine::Query<eui::BorderColor, engine::With<UiInput>> borders, engine::Query<const engine::Window> windows,
    engine::Res<UiTheme> theme, engine::TimeAlarm time, engine::Local<LastInputPress> last) {
    for (auto [entity, interaction, input, node, was_focused] : pressed) {
        if (interaction != eui::Interaction::Pressed) continue;
        for (engine::Entity f : focused) unfocus(commands, f, borders, *theme);

        std::optional<float> pointer_x;
        if (auto window = windows.single()) {
            const engine::Window& w = *window;
            if (w.cursor_x && w.cursor_y && *w.cursor_x >= 0 && *w.cursor_x < w.resolution.width && *w.cursor_y >= 0 &&
                *w.cursor_y < w.resolution.height)
                pointer_x = *w.cursor_x;
        }
        const std::size_t caret = caret_index_for_press(input, was_focused, pointer_x, node.center.x,
                                                        node.logical_size().x, theme->spacing_md, theme->font_size_md);

        const double now = std::chrono::duration<double>(time->elapsed()).count();
        const bool double_press = last->input == entity && now - last->time <= kDoublePressSeconds;
        if (double_press) {
            last->input.reset();
        } else {
            last->input = entity;
            last->time = now;
        }
        commands.entity(entity).insert(InputFocused{}).insert(CursorAtEnd{caret, double_press});
        if (auto border = borders.get(entity)) (*border)->color = theme->border_focus;
    }
}

void handle_input_escape(engine::Commands commands, engine::EventReader<engine::KeyboardInput> keys,
                         engine::Query<engine::Entity, engine::With<InputFocused>> focused,
                         engine::Query<eui::BorderColor, engine::With<UiInput>> borders, engine::Res<UiTheme> theme) {
    for (const engine::KeyboardInput& ev : keys.read()) {
        if (ev.state != engine::ButtonState::Pressed || !ev.logical_key.is(engine::NamedKey::Escape)) continue;
        for (engine::Entity f : focused) unfocus(commands, f, borders, *theme);
    }
}

}  // namespace tovik::ui
