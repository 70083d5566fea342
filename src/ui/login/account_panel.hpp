#pragma once
// The signed-in account panel that replaces the sidebar's form: who is signed in, the public id
// with its copy button, and the sign-out link.
#include <cstdint>
#include <string>

#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

// The copy button of the public id, holding the digits it copies.
struct CopyIdButton {
    std::string text;
};
// One of the two outlined sheets that draw the copy icon.
struct CopyIdIconPiece {};

inline constexpr float kCopyIdButtonSize = 23.0f;

// The player id in decimal, at least six digits. A negative id keeps its minus sign in front of
// six or more digits (-42 gives -000042), so it never reads as another player's id.
std::string format_public_id(std::int32_t player_id);

// Appends the AccountPanel node with its heading, nickname, optional id row, spacer and sign-out link.
void build_account_panel(engine::ChildBuilder& wrapper, const UiTheme& theme, const SessionData& session);

// On entry of the signed-in state: the back button hidden, the form's error and loading cleared,
// every sidebar content wrapper emptied and given the account panel.
void switch_to_account_panel(
    engine::Commands commands, engine::Res<UiTheme> theme, engine::Res<SessionData> session,
    engine::Query<engine::Entity, engine::With<screen::SidebarContentWrapper>> wrappers,
    engine::Query<engine::ui::Node, engine::Optional<engine::ui::Visibility>, engine::With<BackButton>> back_buttons,
    engine::ResMut<LoginFormData> form);

}  // namespace tovik::ui::login
