#pragma once
// The copy button beside the public id in the account panel: a click puts the id on the clipboard,
// and its icon shows green for 1.2 s after a copy, otherwise the pointer's colours.
#include <cstdint>
#include <string>

#include "engine/app/alarm.hpp"
#include "engine/app/system.hpp"
#include "engine/app/time.hpp"
#include "engine/app/timer.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/clipboard.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login::copy_id {

inline constexpr double kCopyFeedbackSeconds = 1.2;

// The id text to copy.
struct CopyIdButton {
    std::string text;
};
struct CopyIdFeedback {
    engine::Timer timer = engine::Timer::from_seconds(kCopyFeedbackSeconds, engine::TimerMode::Once);
};
// One of the two outlined sheets that draw the copy icon.
struct CopyIdIconPiece {};

// The id as the account panel shows and copies it: decimal, at least six digits, zero-padded on the
// left (42 gives "000042"). A negative id keeps its sign in front of six digits: -42 gives "-000042".
std::string public_id_text(std::int64_t id);

void handle_copy_id_click(engine::Commands commands,
                          engine::Query<engine::Entity, const engine::ui::Interaction, const CopyIdButton,
                                        engine::Changed<engine::ui::Interaction>>
                              presses,
                          engine::NonSend<engine::SystemClipboard> clipboard);

void update_copy_id_icon(engine::Commands commands, engine::TimeAlarm time, engine::Res<UiTheme> theme,
                         engine::Query<engine::Entity, const engine::ui::Interaction, const engine::Children,
                                       engine::Optional<CopyIdFeedback>, engine::With<CopyIdButton>>
                             buttons,
                         engine::Query<engine::ui::BorderColor, engine::With<CopyIdIconPiece>> pieces);

}  // namespace tovik::ui::login::copy_id
