/*
 * Swaps the sidebar's form when a sign-in state is entered. The code, reset-password and
 * create-password entries share rebuild_form_container and differ only in the body they pass; the
 * e-mail entry decides for itself, from the widgets now in the tree, whether to keep what is
 * shown, refill the container or build a whole form in the wrapper.
 */
#include "ui/login/form_switching.hpp"

namespace tovik::ui::login {

void switch_to_email_form(engine::Commands commands, engine::Res<UiTheme> theme, engine::Res<SessionData> session,
                          FormContainers containers,
                          engine::Query<engine::Entity, engine::With<CodeInputFirst>> code_boxes,
                          engine::Query<engine::Entity, engine::With<CodeBoxRow>> code_rows,
                          engine::Query<engine::Entity, engine::With<PasswordConfirmInput>> confirm_inputs,
                          engine::Query<engine::Entity, engine::With<QuickAccessButton>> quick_access,
                          engine::Query<engine::Entity, engine::With<screen::SidebarContentWrapper>> wrappers,
                          BackButtons back_buttons) {
    // Comes before the early returns below, so the button is hidden even when the form stays as it
    // is.
    for (auto visibility : back_buttons) *visibility = engine::ui::Visibility::Hidden;

    if (!containers.is_empty()) {
        // The code boxes or their row tell the code forms apart.
        const bool other_form = !code_boxes.is_empty() || !code_rows.is_empty() || !confirm_inputs.is_empty();
        // None of the three kinds of widget means the container already holds the sign-in form.
        if (!other_form) return;
        for (engine::Entity container : containers)
            commands.entity(container).despawn_descendants().with_children(
                [&](engine::ChildBuilder& c) { spawn_email_form_body(c, *theme); });
        return;
    }
    // Both must hold: quick access left without a refresh token is replaced by the sign-in form,
    // and so is a sidebar that shows neither.
    if (!quick_access.is_empty() && session->has_refresh_token()) return;
    for (engine::Entity wrapper : wrappers)
        commands.entity(wrapper).despawn_descendants().with_children(
            [&](engine::ChildBuilder& w) { spawn_login_form(w, *theme); });
}

void switch_to_code_form(engine::Commands commands, engine::Res<UiTheme> theme, FormContainers containers,
                         BackButtons back_buttons) {
    // No box takes the focus here: the player clicks one or reaches it with Tab.
    rebuild_form_container(commands, *theme, containers, back_buttons, spawn_code_form);
}

void switch_to_reset_password_form(engine::Commands commands, engine::Res<UiTheme> theme, FormContainers containers,
                                   BackButtons back_buttons) {
    rebuild_form_container(commands, *theme, containers, back_buttons, spawn_reset_password_form_body);
}

void switch_to_create_password_form(engine::Commands commands, engine::Res<UiTheme> theme, FormContainers containers,
                                    BackButtons back_buttons) {
    rebuild_form_container(commands, *theme, containers, back_buttons, spawn_create_password_form_body);
}

}  // namespace tovik::ui::login
