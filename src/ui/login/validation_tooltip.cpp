/*
 * Rebuilds the validation label each time the form data changes: old labels are despawned, and if
 * an error is set a new one is spawned under the parent of the field it concerns. The label is
 * anchored to the parent's bottom edge, so its offset is computed from the layout of both nodes.
 */
#include "ui/login/validation_tooltip.hpp"

#include <string>

namespace tovik::ui::login {

namespace eui = engine::ui;

float validation_tooltip_offset(const eui::ComputedNode* field, const eui::ComputedNode* parent) {
    if (!field || !parent) return 0.0f;
    // The layout gives centres in logical pixels and sizes in physical ones.
    const float parent_bottom = parent->center.y + parent->size.y * parent->inverse_scale_factor / 2.0f;
    const float field_top = field->center.y - field->size.y * field->inverse_scale_factor / 2.0f;
    // Example at scale 2 (inverse 0.5): a parent centred at 200 and 200 physical pixels high ends
    // at 250; a field centred at 230 and 80 high starts at 210. The offset is 250 - 210 + 4 = 44.
    return parent_bottom - field_top + kValidationTooltipGap;
}

void update_validation_tooltip(engine::Commands commands, engine::Res<LoginFormData> form, engine::Res<UiTheme> theme,
                               engine::Query<engine::Entity, engine::With<ValidationTooltip>> tooltips,
                               engine::Query<engine::Entity, const engine::Parent, engine::Has<PasswordInput>,
                                             engine::Or<engine::With<screen::EmailInput>, engine::With<PasswordInput>>>
                                   fields,
                               engine::Query<const eui::ComputedNode> layout) {
    if (!form.is_changed()) return;
    // Comes before the error test, so that clearing the error also removes the label.
    for (engine::Entity tooltip : tooltips) commands.entity(tooltip).despawn();
    if (!form->validation_error) return;

    for (auto [field, parent, is_password] : fields) {
        if (is_password != form->error_on_password) continue;
        // Measured once per form change; a later move of the field alone does not update the
        // label.
        const float offset = validation_tooltip_offset(layout.get(field), layout.get(parent.get()));

        eui::Node label;
        label.style.position_type = eui::PositionType::Absolute;
        label.style.left = eui::px(0);
        label.style.bottom = eui::px(offset);
        label.style.padding = eui::Edges{12, 12, 8, 8};
        eui::Text text(*form->validation_error, theme->font_regular, theme->font_size_sm, eui::Color{1, 1, 1, 1});
        commands.entity(parent.get()).with_children([&](engine::ChildBuilder& b) {
            b.spawn(std::move(label), ValidationTooltip{}, eui::BackgroundColor{kValidationTooltipBackground},
                    eui::BorderRadius::all(4))
                .with_children([&](engine::ChildBuilder& t) { t.spawn(eui::Node{}, std::move(text)); });
        });
        // One label is enough, so the search ends at the first matching field.
        return;
    }
}

}  // namespace tovik::ui::login
