#pragma once
// What the sign-in flow does with each answer of the login server: the form's and the session's
// flags, the boxes, toasts and overlays shown, the next sign-in state, the secrets wiped, the
// pending game launch dropped and the connection told to cancel. Also the ban notice the game
// client left, shown once over the screen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "core/session/session_store.hpp"
#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "games/events.hpp"
#include "games/plugin.hpp"
#include "networking/client.hpp"
#include "networking/records.hpp"
#include "states/states.hpp"
#include "ui/login/initial_load.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/notifications.hpp"

namespace tovik::ui::login {

// The disconnect reason of a connection the launcher closed itself.
inline constexpr std::string_view kClientRequestedDisconnect = "Client requested disconnect";

// The session a successful answer carries, handed over whole.
struct SignInSession {
    base::SecretString refresh_token;
    std::string nickname;
    std::optional<std::string> status;
    std::optional<std::uint32_t> public_id;
    std::int32_t player_id = 0;
};

// The text appended below a message announcing a code sent by e-mail: a blank line, then the hint
// to look in the spam folder.
std::string append_spam_hint(std::string text);

// The key of an answer's refusal code; none for a value without a text of its own.
std::optional<std::string_view> auth_error_key(networking::AuthErrorCode error);

// Makes the session the launcher's active one: stored when `keep` (and then persistent), the old
// token wiped before the new one takes its place, the connection's held request dropped, the
// signed-in state requested and one SessionReady written.
void complete_sign_in(SignInSession session, bool keep, SessionData& data, const SessionBackends& backends,
                      const networking::NetworkClient& client, engine::NextState<LoginState>& next,
                      engine::EventWriter<games::SessionReady>& ready);

// Signed in, but not allowed to play: no token is held or stored and no SessionReady is written.
void enter_blocked_session(std::optional<std::int32_t> player_id, std::optional<std::uint32_t> public_id,
                           std::string nickname, SessionData& data, const networking::NetworkClient& client,
                           engine::NextState<LoginState>& next);

// Everything the handling of one answer reads or changes. `current` and `launch_pending` are as
// they stood when the frame's handling began.
struct AnswerContext {
    engine::Commands& commands;
    const networking::NetworkClient& client;
    LoginFormData& form;
    SessionData& session;
    NotificationQueue& notifications;
    ResendCooldown& cooldown;
    std::optional<LoginState> current;
    engine::NextState<LoginState>& next;
    const UiTheme& theme;
    engine::EventWriter<games::SessionReady>& ready;
    bool launch_pending = false;
    const SessionBackends& backends;
};

// The pending launch goes, the connection's held request is dropped, and the flow moves to the
// signed-in state unless it is there already.
void cancel_pending_launch_and_disconnect(AnswerContext& ctx);

// Handles one answer completely; answers of one frame are given in the order they arrived.
void handle_auth_response(AnswerContext& ctx, const networking::AuthNetworkResponse& answer);

// Every answer that arrived since the last run, oldest first.
void poll_network_responses(engine::Commands commands, engine::Res<networking::NetworkClient> client,
                            engine::EventReader<networking::AuthNetworkResponse> answers,
                            engine::ResMut<LoginFormData> form, engine::ResMut<SessionData> session,
                            std::optional<engine::Res<engine::State<LoginState>>> current,
                            engine::ResMut<engine::NextState<LoginState>> next, engine::Res<UiTheme> theme,
                            engine::EventWriter<games::SessionReady> ready,
                            engine::ResMut<NotificationQueue> notifications,
                            std::optional<engine::Res<games::PendingLaunch>> pending_launch,
                            engine::ResMut<ResendCooldown> cooldown, engine::Res<SessionStorage> storage);

// The ban notice the game client left: the review overlay for the status "A", else the penalty
// overlay; then the notice is dropped, so it shows once.
void show_pending_ban_modal(engine::Commands commands, engine::Res<UiTheme> theme,
                            std::optional<engine::Res<games::PendingBanModal>> pending);

// Registers the answer handling, the ban notice and the account switch; called once from the
// login plug-in.
void add_answer_systems(engine::App& app);

}  // namespace tovik::ui::login
