#pragma once
// The terms overlay opened by the sign-up submit: a scrolling body that shows a loading text until
// the legal texts fill it, an empty slot for the consent checkbox, a scrollbar, and the cancel and
// register buttons.
#include "engine/ecs/commands.hpp"
#include "engine/ui/node.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

inline constexpr engine::ui::ZIndex kTermsModalZ{engine::ui::ZIndex::Kind::Local, 100};

void spawn_terms_modal(engine::Commands& commands, const UiTheme& theme);

}  // namespace tovik::ui::login
