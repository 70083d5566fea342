#pragma once
// Scrolling the terms text and the penalty list: the mouse wheel, dragging a thumb and clicking a
// track; the terms overlay's accept checkbox, which colours the register button and glows once
// when the text has been read to its end.
#include "engine/app/alarm.hpp"
#include "engine/app/app.hpp"
#include "engine/app/system.hpp"
#include "engine/app/time.hpp"
#include "engine/app/timer.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/event.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "ui/components.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace tovik::ui::login {

// How far one wheel step moves each overlay's content, in logical pixels. The terms text counts a
// touchpad's pixels at the same ratio as its lines (36 for a line of 21).
inline constexpr float kTermsWheelLine = 36.0f;
inline constexpr float kTermsWheelPixel = 36.0f / 21.0f;
inline constexpr float kPenaltyWheelLine = 21.0f;
inline constexpr float kPenaltyWheelPixel = 1.0f;
// The terms text counts as read this close to its end.
inline constexpr float kTermsEndMargin = 2.0f;
inline constexpr float kTermsAcceptFlashSeconds = 0.7f;

// The accept checkbox's label glowing from its grey to gold and back.
struct TermsAcceptFlash {
    engine::Timer timer;
};
// The checkbox has glowed once; it never glows again.
struct TermsAcceptFlashed {};

// The register button is gold while the accept box is ticked and dimmed while it is not.
void handle_terms_checkbox(engine::Query<const CheckboxState, engine::With<TermsAcceptCheckbox>> checkboxes,
                           engine::Query<engine::ui::BackgroundColor, engine::With<TermsRegisterButton>> buttons,
                           engine::Res<UiTheme> theme);

void handle_terms_scroll_wheel(engine::EventReader<engine::MouseWheel> wheel,
                               engine::Query<engine::ui::ScrollPosition, engine::With<TermsScrollContent>> contents);
void handle_penalty_scroll_wheel(
    engine::EventReader<engine::MouseWheel> wheel,
    engine::Query<engine::ui::ScrollPosition, engine::With<PenaltyScrollContent>> contents);

// A press on the thumb starts a drag that maps the whole track onto the whole scroll range; a
// press on the track jumps to the matching point. Nothing happens while the pointer is outside
// the window, so a drag released outside ends on the first frame back inside.
void handle_terms_scrollbar_drag(
    engine::ResMut<TermsScrollbarDragState> drag, engine::ResMut<AnyScrollbarDragging> dragging,
    engine::Res<engine::ButtonInput<engine::MouseButton>> mouse, engine::Query<const engine::Window> windows,
    engine::Query<const engine::ui::Interaction, const engine::ui::ComputedNode, engine::With<TermsScrollbarTrack>>
        tracks,
    engine::Query<const engine::ui::Interaction, engine::With<TermsScrollbarThumb>> thumbs,
    engine::Query<const engine::ui::ComputedNode, engine::ui::ScrollPosition, engine::With<TermsScrollContent>>
        contents);
void handle_penalty_scrollbar_drag(
    engine::ResMut<PenaltyScrollbarDragState> drag, engine::ResMut<AnyScrollbarDragging> dragging,
    engine::Res<engine::ButtonInput<engine::MouseButton>> mouse, engine::Query<const engine::Window> windows,
    engine::Query<const engine::ui::Interaction, const engine::ui::ComputedNode, engine::With<PenaltyScrollbarTrack>>
        tracks,
    engine::Query<const engine::ui::Interaction, engine::With<PenaltyScrollbarThumb>> thumbs,
    engine::Query<const engine::ui::ComputedNode, engine::ui::ScrollPosition, engine::With<PenaltyScrollContent>>
        contents);

// Starts the accept checkbox's glow once the overflowing terms text is scrolled to its end.
void detect_terms_scrolled_to_end(
    engine::Commands commands,
    engine::Query<const engine::ui::ComputedNode, const engine::ui::ScrollPosition, engine::With<TermsScrollContent>>
        contents,
    engine::Query<engine::Entity, engine::With<TermsAcceptCheckbox>, engine::Without<TermsAcceptFlashed>> checkboxes);
void animate_terms_accept_flash(engine::Commands commands, engine::TimeAlarm time, engine::Res<UiTheme> theme,
                                engine::Query<engine::Entity, TermsAcceptFlash, const engine::Children> flashing,
                                engine::Query<engine::ui::Text> texts);

// Registers the overlays' scrolling and checkbox systems and the background picture's display;
// called once from the login plug-in.
void add_overlay_scrolling_systems(engine::App& app);

}  // namespace tovik::ui::login
