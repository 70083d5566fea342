/*
 * Turns wheel and pointer input into the scroll offsets of the terms and penalty overlays, and
 * drives the look of the terms overlay's register button and accept label. Both overlays share
 * scroll_by_wheel and drag_scrollbar; the public handlers only supply their own queries, factors
 * and drag state. Sizes come from ComputedNode and results go to ScrollPosition, from which
 * update_terms_scrollbar_thumb and update_penalty_scrollbar_thumb place the thumbs, so no thumb is
 * moved here. A drag lives in its resource between frames. The label's glow is started by
 * detect_terms_scrolled_to_end and played by animate_terms_accept_flash.
 */
#include "ui/login/overlay_scrolling.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/login/background_image.hpp"
#include "ui/login/overlay_systems.hpp"
#include "ui/login/plugin.hpp"

namespace tovik::ui::login {

namespace eui = engine::ui;

// Needs both nodes. The checkbox is spawned by show_legal_texts along with the texts, so until
// then the button keeps the colour it already has.
void handle_terms_checkbox(engine::Query<const CheckboxState, engine::With<TermsAcceptCheckbox>> checkboxes,
                           engine::Query<eui::BackgroundColor, engine::With<TermsRegisterButton>> buttons,
                           engine::Res<UiTheme> theme) {
    auto checkbox = checkboxes.single();
    auto button = buttons.single();
    if (!checkbox || !button) return;
    const eui::Color wanted = checkbox->checked ? theme->accent : theme->accent_disabled;
    // Compared first: the colour is right every frame without the button counting as changed.
    button->set_if_neq(eui::BackgroundColor{wanted});
}

namespace {

// Logical pixels scrolled per unit of event.y, by the unit the event reports. In the terms text,
// -2 lines add 72 to the offset and -21 pixels add 36.
struct WheelFactors {
    float line;
    float pixel;
};

// A positive event.y lowers the offset and so moves towards the start. Events that arrived
// together add up.
template <class Contents>
void scroll_by_wheel(engine::EventReader<engine::MouseWheel>& wheel, Contents& contents, WheelFactors factors) {
    auto content = contents.single();
    if (!content) {
        // Turned with no overlay open (or two), the wheel is spent, not kept for the next one.
        wheel.clear();
        return;
    }
    // The layout keeps the offset within the content when it lays the node out.
    for (const engine::MouseWheel& event : wheel.read())
        (*content)->y -= event.y * (event.unit == engine::MouseScrollUnit::Line ? factors.line : factors.pixel);
}

// How far the content scrolls: what the layout measured in the last frame less what it shows.
float largest_offset(const eui::ComputedNode& content) {
    // 800 of content in a view of 200 gives 600. Content shorter than its view gives 0 rather than
    // a negative offset.
    return std::max(0.0f, scrollbar_content_height(content) - content.logical_size().y);
}

// A thumb held still leaves the content, and so the layout, alone.
void scroll_to(engine::Mut<eui::ScrollPosition>& scroll, float y) {
    scroll.set_if_neq(eui::ScrollPosition{scroll.get().x, y});
}

// Handles a new press first, then a release, then the movement, so a drag begun in this run passes
// through the code below with no distance covered and leaves the offset as it was.
template <class DragState, class Tracks, class Thumbs, class Contents>
void drag_scrollbar(DragState& drag, AnyScrollbarDragging& dragging,
                    const engine::ButtonInput<engine::MouseButton>& mouse,
                    const engine::Query<const engine::Window>& windows, const Tracks& tracks, const Thumbs& thumbs,
                    const Contents& contents) {
    const engine::Window* window = windows.single();
    if (!window || !window->has_cursor()) return;
    const float x = window->physical_cursor_x();
    const float y = window->physical_cursor_y();
    if (x < 0 || y < 0 || x >= window->resolution.physical_width() || y >= window->resolution.physical_height()) return;
    // The cursor is in physical pixels and the nodes are measured in logical ones: 300 at a scale
    // of 1.5 is 200.
    const float pointer = y / window->resolution.scale();
    const bool just_pressed = mouse.just_pressed(engine::MouseButton::Left);

    bool thumb_pressed = false;
    for (const eui::Interaction& interaction : thumbs) thumb_pressed |= interaction == eui::Interaction::Pressed;
    bool track_pressed = false;
    for (auto [interaction, computed] : tracks) track_pressed |= interaction == eui::Interaction::Pressed;

    auto content = contents.single();
    auto track = tracks.single();
    // The thumb is tested before the track, so a press that counts for both starts a drag and does
    // not make the content jump. just_pressed keeps the starting point from being taken again
    // while the button is held.
    if (thumb_pressed && just_pressed) {
        drag.dragging = true;
        drag.start_cursor_y = pointer;
        if (content) drag.start_offset = std::get<1>(*content).get().y;
    } else if (track_pressed && just_pressed && track && content) {
        const auto& [interaction, computed] = *track;
        // For a track 200 high centred at 300, the top is 200; a press at 250 gives the fraction
        // 0.25, and with a largest offset of 600 the content goes to 150. A track without height
        // gives 0 instead of a division by zero. No drag starts here.
        const float height = computed.logical_size().y;
        const float top = computed.center.y - height / 2.0f;
        const float fraction = height > 0 ? std::clamp((pointer - top) / height, 0.0f, 1.0f) : 0.0f;
        auto& [content_node, scroll] = *content;
        scroll_to(scroll, largest_offset(content_node) * fraction);
    }

    if (!drag.dragging) return;
    // The button's state ends the drag, not the thumb's Interaction, so the pointer may leave the
    // thumb while dragging.
    if (!mouse.pressed(engine::MouseButton::Left)) {
        drag.dragging = false;
        return;
    }
    if (!track) return;
    const float height = std::get<1>(*track).logical_size().y;
    if (content) {
        auto& [content_node, scroll] = *content;
        const float largest = largest_offset(content_node);
        // Measured from where the press began, not from the last frame, so clamping at an end
        // loses nothing when the pointer comes back. With a track of 200 and a largest offset of
        // 600, each pixel moves the content by 3: 40 down from a start at 150 gives 270. Content
        // that fits is left alone.
        if (largest > 0 && height > 0)
            scroll_to(scroll, std::clamp((pointer - drag.start_cursor_y) * (largest / height) + drag.start_offset, 0.0f,
                                         largest));
    }
    // Reached only with the button down and a track present, so the run that sees the release no
    // longer raises the flag.
    dragging.value = true;
}

}  // namespace

void handle_terms_scroll_wheel(engine::EventReader<engine::MouseWheel> wheel,
                               engine::Query<eui::ScrollPosition, engine::With<TermsScrollContent>> contents) {
    scroll_by_wheel(wheel, contents, WheelFactors{kTermsWheelLine, kTermsWheelPixel});
}

void handle_penalty_scroll_wheel(engine::EventReader<engine::MouseWheel> wheel,
                                 engine::Query<eui::ScrollPosition, engine::With<PenaltyScrollContent>> contents) {
    scroll_by_wheel(wheel, contents, WheelFactors{kPenaltyWheelLine, kPenaltyWheelPixel});
}

void handle_terms_scrollbar_drag(
    engine::ResMut<TermsScrollbarDragState> drag, engine::ResMut<AnyScrollbarDragging> dragging,
    engine::Res<engine::ButtonInput<engine::MouseButton>> mouse, engine::Query<const engine::Window> windows,
    engine::Query<const eui::Interaction, const eui::ComputedNode, engine::With<TermsScrollbarTrack>> tracks,
    engine::Query<const eui::Interaction, engine::With<TermsScrollbarThumb>> thumbs,
    engine::Query<const eui::ComputedNode, eui::ScrollPosition, engine::With<TermsScrollContent>> contents) {
    // Without its overlay there is nothing to press, and no drag holds on.
    if (tracks.is_empty() && thumbs.is_empty() && !drag.get().dragging) return;
    drag_scrollbar(*drag, *dragging, *mouse, windows, tracks, thumbs, contents);
}

void handle_penalty_scrollbar_drag(
    engine::ResMut<PenaltyScrollbarDragState> drag, engine::ResMut<AnyScrollbarDragging> dragging,
    engine::Res<engine::ButtonInput<engine::MouseButton>> mouse, engine::Query<const engine::Window> windows,
    engine::Query<const eui::Interaction, const eui::ComputedNode, engine::With<PenaltyScrollbarTrack>> tracks,
    engine::Query<const eui::Interaction, engine::With<PenaltyScrollbarThumb>> thumbs,
    engine::Query<const eui::ComputedNode, eui::ScrollPosition, engine::With<PenaltyScrollContent>> contents) {
    // Without its overlay there is nothing to press, and no drag holds on.
    if (tracks.is_empty() && thumbs.is_empty() && !drag.get().dragging) return;
    drag_scrollbar(*drag, *dragging, *mouse, windows, tracks, thumbs, contents);
}

void detect_terms_scrolled_to_end(
    engine::Commands commands,
    engine::Query<const eui::ComputedNode, const eui::ScrollPosition, engine::With<TermsScrollContent>> contents,
    engine::Query<engine::Entity, engine::With<TermsAcceptCheckbox>, engine::Without<TermsAcceptFlashed>> checkboxes) {
    auto checkbox = checkboxes.single();
    auto content = contents.single();
    if (!checkbox || !content) return;
    const auto& [computed, scroll] = *content;
    const float view = computed.logical_size().y;
    const float total = scrollbar_content_height(computed);
    // A view without height has nothing to measure against, and text that fits has no end to
    // scroll to; neither starts the glow.
    if (view <= 0 || total <= view) return;
    // With 800 of text in a view of 200 and the margin of 2, the glow starts from an offset of
    // 598.
    if (scroll.y < total - view - kTermsEndMargin) return;
    // The two go in together but part later: the flash is removed when its time is up, while the
    // mark stays and keeps this checkbox out of the query above.
    commands.entity(*checkbox).insert(
        TermsAcceptFlash{engine::Timer::from_seconds(kTermsAcceptFlashSeconds, engine::TimerMode::Once)},
        TermsAcceptFlashed{});
}

void animate_terms_accept_flash(engine::Commands commands, engine::TimeAlarm time, engine::Res<UiTheme> theme,
                                engine::Query<engine::Entity, TermsAcceptFlash, const engine::Children> flashing,
                                engine::Query<eui::Text> texts) {
    const eui::Color rest = theme->text_secondary;
    const eui::Color glow = theme->accent;
    for (auto [entity, flash, children] : flashing) {
        // A flash started since the last run counts one frame, not the idle gap before it.
        const auto passed = flash.is_changed() ? time->delta() : time.since_last_run();
        const engine::Timer& timer = flash->timer.tick(passed);
        eui::Color colour = rest;
        if (!timer.finished()) {
            // Half a sine wave: 0 at the start, 1 at half time (0.35 of the 0.7 seconds) and back
            // to 0. A finished timer skips it, so the last colour written is exactly the resting
            // one.
            const float x = std::sin(std::numbers::pi_v<float> * timer.fraction());
            auto mix = [x](float a, float b) { return (1.0f - x) * a + x * b; };
            colour = eui::Color{mix(rest.r, glow.r), mix(rest.g, glow.g), mix(rest.b, glow.b), mix(rest.a, glow.a)};
        }
        // Only direct children that have a Text are coloured, which here means the label; the
        // square has no text of its own.
        for (engine::Entity child : children)
            if (auto text = texts.get(child))
                for (eui::TextSpan& span : (*text)->paragraph.spans) span.color = colour;
        // Removing the component ends the animation. Until then each run asks for the next frame,
        // since the passing of time alone has to keep the glow moving.
        if (timer.finished())
            commands.entity(entity).remove<TermsAcceptFlash>();
        else
            time.wake_next_frame();
    }
}

void add_overlay_scrolling_systems(engine::App& app) {
    // The widgets own the flag (and clear it every frame); the drag systems only need it to exist.
    app.init_resource<AnyScrollbarDragging>();
    // These systems are skipped while their inputs stay the same, so a handler that wrote an
    // unchanged colour or offset would cause needless work; hence the set_if_neq calls above.
    app.add_systems(engine::Update,
                    engine::systems(handle_terms_checkbox, handle_terms_scroll_wheel, handle_terms_scrollbar_drag,
                                    handle_penalty_scroll_wheel, handle_penalty_scrollbar_drag)
                        .when_inputs_change()
                        .in_set(LoginSystems::AccountAndOverlays));
    app.add_systems(engine::Update, engine::systems(engine::system(detect_terms_scrolled_to_end).when_inputs_change(),
                                                    engine::system(animate_terms_accept_flash).when_inputs_change())
                                        .in_set(LoginSystems::LegalAndFocus));
    app.add_systems(engine::Update,
                    engine::system(poll_background_image).when_inputs_change().in_set(LoginSystems::SignInFlow));
}

}  // namespace tovik::ui::login
