#pragma once
// The game panel over the background picture: the game's tab on the left, and on the right a status
// chip, a progress bar and the one large action button with its tooltip and version chip. The panel
// keeps no state of its own; its systems bring it in line with the game library every frame and
// write a component only when its value really changes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/locale/plugin.hpp"
#include "core/locale/translate.hpp"
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/event.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/node.hpp"
#include "games/events.hpp"
#include "games/library.hpp"
#include "games/plugin.hpp"
#include "states/states.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

struct GamePanel {};
struct GameStatusChip {};
struct GameStatusText {};
struct GameProgressTrack {};
struct GameProgressFill {};
struct GameActionButton {};
struct GameActionText {};
struct GameActionTooltip {};
struct GameActionTooltipText {};

// Spawns the tab column, then the panel, under `parent` (the background pane). The triangle and
// stripe images are the screen's two slanted edge pieces. Texts start empty; the systems fill them
// on the first frame.
void build_game_panel(engine::ChildBuilder& parent, const UiTheme& theme, const engine::ui::ImageHandle& triangle,
                      const engine::ui::ImageHandle& stripe, const games::GameLibrary& library);

// A package size: whole megabytes (at least 1) below 1 GiB, gigabytes with one decimal from there
// on; both rounded to the nearest, halves away from zero. "1 MB", "1024 MB", "1.0 GB".
std::string format_package_size(std::uint64_t bytes);
// A progress fraction as a whole percentage, rounded to the nearest, halves away from zero.
long progress_percent(float fraction);

// The game's status line, translated in the process's language; empty when there is nothing to say.
std::string game_status_text(const games::GameLibrary& library);

using OptionalLoginState = std::optional<engine::Res<engine::State<LoginState>>>;

// The panel's two texts as last made, and what they were made from besides the library and the
// session (whose changes the system sees as changes of the resources). The system's `translation`
// only wakes it when the active language changed; what it compares is `translation_epoch()` itself.
struct GamePanelTexts {
    bool made = false;
    bool pending = false;
    locale::TranslationEpoch epoch;
    std::string action;
    std::string status;
};

void sync_game_panels(
    engine::Res<games::GameLibrary> library, engine::Res<SessionData> session,
    std::optional<engine::Res<games::PendingLaunch>> pending,
    engine::Query<engine::ui::Text, engine::With<GameActionText>, engine::Without<GameStatusText>> action_texts,
    engine::Query<engine::ui::Text, engine::With<GameStatusText>, engine::Without<GameActionText>> status_texts,
    engine::Query<engine::ui::Node, engine::With<GameStatusChip>, engine::Without<GameProgressFill>> chips,
    engine::Query<engine::ui::Visibility, engine::With<GameProgressTrack>> tracks,
    engine::Query<engine::ui::Node, engine::With<GameProgressFill>, engine::Without<GameStatusChip>> fills,
    std::optional<engine::Res<locale::ActiveTranslation>> translation, engine::Local<GamePanelTexts> texts);

void update_game_action_tooltip(engine::Query<const engine::ui::Interaction, engine::With<GameActionButton>> buttons,
                                engine::Res<games::GameLibrary> library, OptionalLoginState login,
                                engine::Res<SessionData> session,
                                engine::Query<engine::ui::Visibility, engine::With<GameActionTooltip>> tooltips,
                                engine::Query<locale::Tr, engine::With<GameActionTooltipText>> tooltip_texts);

void handle_game_action_hover(engine::Res<games::GameLibrary> library, OptionalLoginState login,
                              engine::Res<SessionData> session, engine::Res<UiTheme> theme,
                              engine::Query<const engine::ui::Interaction, engine::ui::BackgroundColor,
                                            const engine::Children, engine::With<GameActionButton>>
                                  buttons,
                              engine::Query<engine::ui::UiImage, engine::With<screen::TabDiagonalPiece>> pieces,
                              engine::Query<engine::ui::Text, engine::With<GameActionText>> texts);

void handle_game_action_clicks(engine::Query<const engine::ui::Interaction, engine::With<GameActionButton>,
                                             engine::Changed<engine::ui::Interaction>>
                                   buttons,
                               engine::Res<games::GameLibrary> library, OptionalLoginState login,
                               engine::Res<SessionData> session,
                               std::optional<engine::Res<screen::ActiveGameTab>> active,
                               engine::EventWriter<games::GameActionRequest> requests);

void hide_blocked_game_panel(
    engine::Res<SessionData> session, engine::Res<screen::ActiveGameTab> active,
    engine::Query<engine::ui::Visibility, engine::Or<engine::With<GameActionButton>, engine::With<GameStatusChip>>>
        targets);

// The five systems, in the login plug-in's per-frame group of the launcher state.
void add_game_panel_systems(engine::App& app);

}  // namespace tovik::ui::login
