/*
 * Handles the ways an account leaves the sidebar and guards the game tabs. Pressing the link
 * clears the session from storage, then from memory, and asks for the e-mail form; a separate
 * system watches the session itself and puts the sign-in form back whenever the token is gone but
 * signed-in content is still showing. The two meet only through SessionData, so a token lost for
 * another reason takes the second path alone.
 */
#include "ui/login/account_switch.hpp"

#include "games/plugin.hpp"
#include "ui/login/forms.hpp"

namespace tovik::ui::login {

void handle_switch_account_click(
    engine::Commands commands,
    engine::Query<const engine::ui::Interaction, engine::With<SwitchAccountLink>,
                  engine::Changed<engine::ui::Interaction>>
        links,
    engine::ResMut<SessionData> session, engine::ResMut<GameSessions> sessions,
    engine::Res<networking::NetworkClient> client, engine::ResMut<engine::NextState<LoginState>> next,
    engine::Res<SessionStorage> storage) {
    // The query yields just the links whose interaction changed, and the presses are gathered
    // first, so two links pressed in one frame cause one switch.
    bool pressed = false;
    for (const engine::ui::Interaction& interaction : links) pressed |= interaction == engine::ui::Interaction::Pressed;
    if (!pressed) return;
    // A failed deletion is logged by the store and does not stop the switch.
    clear_session(storage->backends(), kGameKey);
    // Leaves no token and blocked false, which is the condition replace_quick_access_on_token_loss
    // looks for.
    session::reset_session_data(*session);
    sessions->clear();
    commands.remove_resource<games::PendingLaunch>();
    (void)client->requests.send(networking::request::Cancel{});
    next->set(LoginState::EmailInput);
}

void replace_quick_access_on_token_loss(
    engine::Commands commands, engine::Res<UiTheme> theme, engine::Res<SessionData> session,
    engine::Query<engine::Entity, engine::With<QuickAccessButton>> quick_access,
    engine::Query<engine::Entity, engine::With<AccountPanel>> panels,
    engine::Query<engine::Entity, engine::With<screen::SidebarContentWrapper>> wrappers,
    engine::Query<engine::Entity, engine::With<screen::FormContainer>> forms) {
    if (!session.is_changed()) return;
    // blocked has to be tested beside the token: a blocked account has none either, and without
    // the test its panel would be replaced by the form.
    if (session->has_refresh_token() || session->blocked) return;
    // With neither quick access nor the panel on screen there is nothing to replace. If the panel
    // is shown, no form exists and the token has just gone, all four guards pass and each wrapper
    // is rebuilt.
    if (quick_access.is_empty() && panels.is_empty()) return;
    if (!forms.is_empty()) return;
    for (engine::Entity wrapper : wrappers)
        commands.entity(wrapper).despawn_descendants().with_children(
            [&](engine::ChildBuilder& w) { spawn_login_form(w, *theme); });
}

void handle_background_tab_clicks(
    std::optional<engine::Res<screen::ActiveGameTab>> active, engine::Res<LoginFormData> form,
    engine::Res<SessionData> session, engine::Res<networking::NetworkClient> client,
    engine::Query<const engine::ui::Interaction, engine::With<screen::BackgroundTabButton>,
                  engine::Changed<engine::ui::Interaction>>
        tabs) {
    if (!active) return;
    // Either flag marks a request in flight: loading belongs to the form, refreshing to the
    // session. While the client is retrying, busy does not block the press.
    const bool busy = form->loading || session->refreshing;
    if (busy && !client->retrying->load()) return;
    // Every tab names the game already selected, so no press changes the selection.
    (void)tabs;
}

void swap_session_on_tab_change(std::optional<engine::Res<screen::ActiveGameTab>> active,
                                engine::Local<std::optional<games::GameId>> last_seen) {
    // Without an active tab the last game seen is kept, not reset to none.
    if (active) *last_seen = (*active)->game;
}

}  // namespace tovik::ui::login
