#pragma once
// The close prompt: a press on the title bar's close button ends the application at once when
// nothing would be lost, or opens a modal dialog that offers to close and keep the session, to end
// the session and close, or to dismiss the dialog.
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/app/exit.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ui/node.hpp"
#include "games/events.hpp"
#include "games/library.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login::close_prompt {

// Root of the dialog; closing the dialog despawns it with all its descendants.
struct ClosePromptModal {};

enum class ClosePromptAction : std::uint8_t { Dismiss = 0, Close = 1, EndSession = 2 };

// Text keys, kept in one place.
inline constexpr std::string_view kTitleKey = "close-prompt-title";
inline constexpr std::string_view kCloseLabelKey = "close-prompt-close-label";
inline constexpr std::string_view kCloseHelpKey = "close-prompt-close-help";
inline constexpr std::string_view kEndSessionLabelKey = "close-prompt-end-session-label";
inline constexpr std::string_view kEndSessionHelpKey = "close-prompt-end-session-help";
inline constexpr std::string_view kEndSessionKey = "close-prompt-end-session";
inline constexpr std::string_view kCloseKey = "close-prompt-close";

// Whether a press on the close button must ask first: a session, a saved game session or a
// launched game client would otherwise be left behind.
bool close_needs_prompt(const SessionData& session, const GameSessions& sessions, const games::GameLibrary& library);

void spawn_close_prompt(engine::Commands& commands, const UiTheme& theme);

void spawn_close_prompt_button(engine::ChildBuilder& parent, const UiTheme& theme, ClosePromptAction action,
                               std::string_view label_key, engine::ui::Color text_color,
                               std::optional<engine::ui::Color> border_color, engine::ui::Color background);

// The background a dialog button shows for an interaction state.
engine::ui::Color close_prompt_button_color(const UiTheme& theme, ClosePromptAction action,
                                            engine::ui::Interaction interaction);

void handle_close_button(engine::Query<const engine::ui::Interaction, engine::With<screen::CloseButton>,
                                       engine::Changed<engine::ui::Interaction>>
                             presses,
                         engine::Query<engine::Entity, engine::With<ClosePromptModal>> open_prompts,
                         engine::Res<SessionData> session, engine::Res<GameSessions> sessions,
                         engine::Res<games::GameLibrary> library, engine::Res<UiTheme> theme, engine::Commands commands,
                         engine::EventWriter<engine::AppExit> exit);

void handle_close_prompt_buttons(
    engine::Query<const engine::ui::Interaction, const ClosePromptAction, engine::Changed<engine::ui::Interaction>>
        buttons,
    engine::Query<engine::Entity, engine::With<ClosePromptModal>> prompts, engine::Commands commands,
    engine::EventWriter<engine::AppExit> exit, engine::EventWriter<games::EndSessionAndExit> end_session);

void handle_close_prompt_hover(engine::Res<UiTheme> theme,
                               engine::Query<const engine::ui::Interaction, const ClosePromptAction,
                                             engine::ui::BackgroundColor, engine::Changed<engine::ui::Interaction>>
                                   buttons);

}  // namespace tovik::ui::login::close_prompt
