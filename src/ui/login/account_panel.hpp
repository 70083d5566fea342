#pragma once
// The signed-in account panel that replaces the sidebar's form: who is signed in, the public id
// with its copy button, and the sign-out link.
#include <cstdint>
#include <string>

#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "ui/login/copy_id.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

// The copy button and its icon pieces are the copy-id module's.
using copy_id::CopyIdButton;
using copy_id::CopyIdIconPiece;

inline constexpr float kCopyIdButtonSize = 23.0f;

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
