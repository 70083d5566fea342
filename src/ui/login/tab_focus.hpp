#pragma once
// Keyboard focus on the login screen: Tab and Shift+Tab walk the text inputs and buttons of the
// topmost blocking overlay (else the sign-in form), Enter or Space presses the focused button.
#include <optional>
#include <utility>
#include <vector>

#include "engine/app/alarm.hpp"
#include "engine/app/app.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "ui/components.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login::tab_focus {

// The button that has the keyboard focus; it always carries the focus outline as well.
struct KeyboardFocus {};

// The set `handle_tab_navigation` runs in. Every system that reacts to a button's change to
// pressed is placed after it: a press made by Enter or Space is then seen in the frame it is made,
// and the release in the next frame cannot come before the handler has looked.
struct TabNavigation : engine::SystemSet {};

// Overlays from this stacking order up take the keyboard focus (and block the pointer).
inline constexpr std::int32_t kBlockingStackOrder = 100;
inline constexpr float kFocusOutlineWidth = 2.0f;
inline constexpr float kFocusOutlineOffset = 2.0f;

// Button pressed by the keyboard in the previous run, released at the start of the next one, which
// the press asks for as the next frame.
struct KeyboardPress {
    std::optional<engine::Entity> button;
};

struct Focusable {
    engine::Entity entity;
    bool is_text_input = false;
    friend bool operator==(const Focusable&, const Focusable&) = default;
};

// Both queries are narrowed to the entities that can matter (one with neither children nor a
// layout ends the walk; one with no stacking component stacks at 0), so that the storages they read
// can be watched and the navigation sleeps while nothing moves.
using WalkQuery =
    engine::Query<engine::Optional<const engine::Children>, engine::Optional<const engine::ui::ComputedNode>,
                  engine::Has<UiInput>, engine::Has<engine::ui::Button>, engine::Has<ScrollbarThumb>,
                  engine::Has<TermsScrollbarTrack>, engine::Has<PenaltyScrollbarTrack>,
                  engine::Or<engine::With<engine::Children>, engine::With<engine::ui::ComputedNode>>>;
using StackQuery =
    engine::Query<engine::Entity, engine::Optional<const engine::ui::Node>, engine::Optional<const engine::ui::ZIndex>,
                  engine::Optional<const engine::ui::GlobalZIndex>,
                  engine::Or<engine::With<engine::ui::Node>, engine::With<engine::ui::ZIndex>,
                             engine::With<engine::ui::GlobalZIndex>>>;

// Appends, in walk order, every focusable element under `root` (the root included).
void collect_focusables(engine::Entity root, const WalkQuery& walk, std::vector<Focusable>& out);

void handle_tab_navigation(
    engine::Commands commands, engine::EventReader<engine::KeyboardInput> keys,
    engine::Res<engine::ButtonInput<engine::KeyCode>> held, engine::Res<engine::ButtonInput<engine::MouseButton>> mouse,
    engine::Res<UiTheme> theme, engine::Query<engine::Entity, engine::With<screen::FormContainer>> forms,
    StackQuery stacking, WalkQuery walk, engine::Query<engine::Entity, engine::With<InputFocused>> input_focus,
    engine::Query<engine::Entity, engine::With<KeyboardFocus>> button_focus,
    engine::Query<TextInput, engine::Optional<engine::ui::BorderColor>, engine::With<UiInput>> inputs,
    engine::Query<engine::ui::Interaction> interactions, engine::Local<KeyboardPress> memory, engine::TimeAlarm time);

// Registers handle_tab_navigation in TabNavigation for the launcher state, and orders the set
// before the button handlers of the widgets, the title bar and the close prompt.
void add_tab_focus_systems(engine::App& app);

}  // namespace tovik::ui::login::tab_focus
