/*
 * Moves the focus with Tab and Shift+Tab and turns Enter or Space on a focused button into a
 * press. Each Tab collects the stops afresh from the tree under the topmost blocking overlay, or
 * under the form when there is none, so controls behind an overlay are out of reach. Text fields
 * carry InputFocused and buttons KeyboardFocus with an outline; both kinds are taken off before
 * the target gets its own. A press made by key is kept in the KeyboardPress local and released at
 * the start of the next run.
 */
#include "ui/login/tab_focus.hpp"

#include <algorithm>
#include <array>

#include "base/utf8.hpp"
#include "engine/app/state.hpp"
#include "states/states.hpp"
#include "ui/login/close_prompt.hpp"
#include "ui/login/title_bar.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/password_toggle.hpp"

namespace tovik::ui::login::tab_focus {
namespace {

namespace eui = engine::ui;
using engine::Entity;

// Holds whether a key came, not how often or in which order: two Tabs read in one run move the
// focus by one step.
struct KeyFlags {
    bool activate = false;
    bool tab = false;
};

KeyFlags read_key_presses(engine::EventReader<engine::KeyboardInput>& keys) {
    KeyFlags flags;
    for (const engine::KeyboardInput& key : keys.read()) {
        if (key.state != engine::ButtonState::Pressed) continue;
        const engine::Key& k = key.logical_key;
        if (k.is(engine::NamedKey::Enter) || k.is(engine::NamedKey::Space)) flags.activate = true;
        if (k.is(engine::NamedKey::Tab)) flags.tab = true;
    }
    return flags;
}

bool any_mouse_press(const engine::ButtonInput<engine::MouseButton>& mouse) {
    constexpr std::array kButtons{engine::MouseButton::Left, engine::MouseButton::Right, engine::MouseButton::Middle,
                                  engine::MouseButton::Back, engine::MouseButton::Forward};
    return std::any_of(kButtons.begin(), kButtons.end(), [&](auto b) { return mouse.just_pressed(b); });
}

// The first source present wins, even if a later one is higher: a global value of 5 beside a
// ZIndex of 100 gives 5. An entity with none of them counts as 0.
std::int32_t stacking_order(const eui::Node* node, const eui::ZIndex* z, const eui::GlobalZIndex* global) {
    if (global) return global->value;
    if (z) return z->value;
    return node ? node->style.z_index.value : 0;
}

// The topmost blocking overlay; on a tie the last one met wins. Else the sign-in form.
std::optional<Entity> navigation_root(const StackQuery& stacking,
                                      const engine::Query<Entity, engine::With<screen::FormContainer>>& forms) {
    std::optional<Entity> best;
    std::int32_t best_order = 0;
    for (auto [e, node, z, global] : stacking) {
        const std::int32_t order = stacking_order(node, z, global);
        if (order < kBlockingStackOrder) continue;
        if (!best || order >= best_order) {
            best = e;
            best_order = order;
        }
    }
    if (best) return best;
    for (Entity form : forms) return form;
    return std::nullopt;
}

// The list must not be empty, since the remainder is taken by its size. With three stops, forward
// from 2 gives 3 % 3 = 0 and backward from 0 gives (0 + 3 - 1) % 3 = 2; adding n first keeps the
// unsigned value from going below zero.
std::size_t target_index(const std::vector<Focusable>& list, std::optional<Entity> current, bool backward) {
    const std::size_t n = list.size();
    auto at =
        std::find_if(list.begin(), list.end(), [&](const Focusable& f) { return current && f.entity == *current; });
    // Nothing is focused, or the focus lies outside this root, as when an overlay has just opened.
    // Forward then enters at the first stop and backward at the last.
    if (at == list.end()) return backward ? n - 1 : 0;
    const std::size_t i = static_cast<std::size_t>(at - list.begin());
    return backward ? (i + n - 1) % n : (i + 1) % n;
}

}  // namespace

// Walks depth first in child order, and that order becomes the Tab order.
void collect_focusables(Entity root, const WalkQuery& walk, std::vector<Focusable>& out) {
    auto found = walk.get(root);
    if (!found) return;
    auto [children, computed, is_input, is_button, is_thumb, is_terms_track, is_penalty_track] = *found;
    // Ends the whole branch, so nothing below these parts becomes a stop either.
    if (is_thumb || is_terms_track || is_penalty_track) return;
    // An entity without a computed layout cannot be a stop itself, but its children are still
    // visited.
    if (computed) {
        if (!computed->visible) return;
        // Both sides must be zero to skip the branch; a container with zero height and some width
        // is still walked.
        if (computed->size.x == 0.0f && computed->size.y == 0.0f) return;
        if (is_input || is_button) {
            out.push_back(Focusable{root, is_input});
            // A stop is not searched further, so a button inside another button is not listed
            // twice over.
            return;
        }
    }
    if (!children) return;
    for (Entity child : *children) collect_focusables(child, walk, out);
}

void handle_tab_navigation(engine::Commands commands, engine::EventReader<engine::KeyboardInput> keys,
                           engine::Res<engine::ButtonInput<engine::KeyCode>> held,
                           engine::Res<engine::ButtonInput<engine::MouseButton>> mouse, engine::Res<UiTheme> theme,
                           engine::Query<Entity, engine::With<screen::FormContainer>> forms, StackQuery stacking,
                           WalkQuery walk, engine::Query<Entity, engine::With<InputFocused>> input_focus,
                           engine::Query<Entity, engine::With<KeyboardFocus>> button_focus,
                           engine::Query<TextInput, engine::Optional<eui::BorderColor>, engine::With<UiInput>> inputs,
                           engine::Query<eui::Interaction> interactions, engine::Local<KeyboardPress> memory,
                           engine::TimeAlarm time) {
    // Release the button pressed last frame, whatever the pointer did since.
    if (memory->button) {
        const Entity pressed = *memory->button;
        memory->button.reset();
        // The button may have gone since the press, for instance with the overlay it closed, so
        // the lookup can come back empty.
        if (auto interaction = interactions.get(pressed)) interaction->set_if_neq(eui::Interaction::None);
    }

    // A click hands control back to the pointer, so the outline goes. Focus in a text field is
    // left alone here.
    if (any_mouse_press(*mouse)) {
        for (Entity e : button_focus) commands.entity(e).remove<KeyboardFocus>().remove<eui::Outline>();
    }

    const KeyFlags flags = read_key_presses(keys);
    // When Tab arrives in the same run it wins, and the activation is dropped.
    if (flags.activate && !flags.tab) {
        for (Entity e : button_focus) {
            // The press is written to the same component the click handlers watch for changes, so
            // they answer it like one from the mouse.
            if (auto interaction = interactions.get(e)) {
                *(*interaction) = eui::Interaction::Pressed;
                memory->button = e;
                // Nothing else may move before the release is due.
                time.wake_next_frame();
            }
            break;
        }
        // Also reached when no button has the focus: an Enter typed in a field belongs to
        // handle_enter_submit.
        return;
    }
    if (!flags.tab) return;

    const std::optional<Entity> root = navigation_root(stacking, forms);
    if (!root) return;
    std::vector<Focusable> list;
    collect_focusables(*root, walk, list);
    // The present focus is left in place, and target_index is spared an empty list.
    if (list.empty()) return;

    const bool backward = held->any_pressed({engine::KeyCode::ShiftLeft, engine::KeyCode::ShiftRight});
    std::optional<Entity> current;
    for (Entity e : input_focus) {
        current = e;
        break;
    }
    // A focused text field takes precedence; a button's focus is used as the starting point when
    // no field has any.
    if (!current) {
        for (Entity e : button_focus) {
            current = e;
            break;
        }
    }
    const Focusable target = list[target_index(list, current, backward)];

    // Every holder is cleared, not just the current one, so that a single control is focused
    // afterwards.
    for (Entity e : input_focus) {
        commands.entity(e).remove<InputFocused>();
        if (auto input = inputs.get(e)) {
            auto& [text, border] = *input;
            if (border) border->set_if_neq(eui::BorderColor{theme->border});
        }
    }
    for (Entity e : button_focus) commands.entity(e).remove<KeyboardFocus>().remove<eui::Outline>();

    if (target.is_text_input) {
        commands.entity(target.entity).insert(InputFocused{});
        if (auto input = inputs.get(target.entity)) {
            auto& [text, border] = *input;
            if (border) border->set_if_neq(eui::BorderColor{theme->border_focus});
            // The cursor counts characters, not bytes, so an accented letter counts once. For
            // "ana" the cursor goes to 3 and the anchor to 0, which selects the whole text; an
            // empty field gets no anchor.
            const std::size_t length = base::utf8::char_count(text.get().text());
            text->cursor = length;
            text->selection_anchor = length > 0 ? std::optional<std::size_t>(0) : std::nullopt;
        }
    } else {
        commands.entity(target.entity)
            .insert(KeyboardFocus{}, eui::Outline{kFocusOutlineWidth, kFocusOutlineOffset, theme->border_focus});
    }
}

void add_tab_focus_systems(engine::App& app) {
    app.add_systems(engine::Update, engine::system(handle_tab_navigation)
                                        .in_set(TabNavigation{})
                                        .run_if(engine::in_state(AppState::Launcher))
                                        .when_inputs_change());
    // These handlers must run after navigation to meet a key press in the same update; run
    // earlier, they could find it already released by the next run.
    app.configure_sets(engine::Update, engine::set(TabNavigation{})
                                           .before(handle_checkbox_click)
                                           .before(handle_password_eye_click)
                                           .before(handle_minimize_button)
                                           .before(close_prompt::handle_close_button)
                                           .before(close_prompt::handle_close_prompt_buttons));
}

}  // namespace tovik::ui::login::tab_focus
