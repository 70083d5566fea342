#include "ui/login/copy_id.hpp"

#include <fmt/format.h>

#include "engine/log/log.hpp"

namespace tovik::ui::login::copy_id {

std::string public_id_text(std::int64_t id) {
    if (id < 0) return fmt::format("-{:06}", -static_cast<std::uint64_t>(id));
    return fmt::format("{:06}", id);
}

void handle_copy_id_click(engine::Commands commands,
                          engine::Query<engine::Entity, const engine::ui::Interaction, const CopyIdButton,
                                        engine::Changed<engine::ui::Interaction>>
                              presses,
                          engine::NonSend<engine::SystemClipboard> clipboard) {
    for (auto [entity, interaction, button] : presses) {
        if (interaction != engine::ui::Interaction::Pressed) continue;
        if (auto written = clipboard->set_text(button.text); !written) {
            engine::log::warn("Failed to copy the public id: {}", written.error());
            continue;
        }
        // A second copy restarts the feedback.
        commands.entity(entity).insert(CopyIdFeedback{});
    }
}

void update_copy_id_icon(engine::Commands commands, engine::TimeAlarm time, engine::Res<UiTheme> theme,
                         engine::Query<engine::Entity, const engine::ui::Interaction, const engine::Children,
                                       engine::Optional<CopyIdFeedback>, engine::With<CopyIdButton>>
                             buttons,
                         engine::Query<engine::ui::BorderColor, engine::With<CopyIdIconPiece>> pieces) {
    // A feedback's timer runs on the frame clock, so a button showing one is looked at every frame;
    // otherwise the colours follow the pointer, the pieces and the theme alone.
    if (!buttons.changed() && !pieces.changed() && !theme.is_changed()) {
        bool ticking = false;
        for (auto [entity, interaction, children, feedback] : buttons) ticking |= feedback.has_value();
        if (!ticking) return;
    }
    for (auto [entity, interaction, children, feedback] : buttons) {
        const engine::ui::Color pointer =
            interaction == engine::ui::Interaction::None ? theme->text_muted : theme->text;
        engine::ui::Color colour = pointer;
        if (feedback) {
            // A feedback (re)started since the last run counts one frame, not the idle gap before it.
            const auto passed = feedback->is_changed() ? time->delta() : time.since_last_run();
            const engine::Timer& timer = (*feedback)->timer.tick(passed);
            if (timer.finished()) {
                commands.entity(entity).remove<CopyIdFeedback>();
            } else {
                colour = theme->success;
                // The colour stays until the feedback ends: only its end needs the clock.
                time.wake_after(timer.remaining());
            }
        }
        for (engine::Entity child : children)
            if (auto piece = pieces.get(child)) piece->set_if_neq(engine::ui::BorderColor{colour});
    }
}

}  // namespace tovik::ui::login::copy_id
