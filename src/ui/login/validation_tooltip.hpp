#pragma once
// The red label that shows the form's validation error just above the field it concerns.
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

inline constexpr engine::ui::Color kValidationTooltipBackground{0.8f, 0.2f, 0.2f, 1.0f};
inline constexpr float kValidationTooltipGap = 4.0f;

// Distance, in logical pixels, from the field's top edge to its parent's bottom edge plus the gap:
// the label's bottom offset inside the parent. 0 when either has no layout yet.
float validation_tooltip_offset(const engine::ui::ComputedNode* field, const engine::ui::ComputedNode* parent);

void update_validation_tooltip(engine::Commands commands, engine::Res<LoginFormData> form, engine::Res<UiTheme> theme,
                               engine::Query<engine::Entity, engine::With<ValidationTooltip>> tooltips,
                               engine::Query<engine::Entity, const engine::Parent, engine::Has<PasswordInput>,
                                             engine::Or<engine::With<screen::EmailInput>, engine::With<PasswordInput>>>
                                   fields,
                               engine::Query<const engine::ui::ComputedNode> layout);

}  // namespace tovik::ui::login
