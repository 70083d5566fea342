#pragma once
// Watching the client the launcher started: once per frame while it runs, without waiting, ask
// whether it has ended; when it has, bring the launcher back and read what the client left in its
// slots. With no client running the watch sleeps.
#include <string>

#include "core/shell/tray.hpp"
#include "engine/app/alarm.hpp"
#include "engine/app/state.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "games/library.hpp"
#include "platform/child_process.hpp"
#include "session/session_data.hpp"
#include "session/storage.hpp"
#include "states/states.hpp"

namespace tovik::games {

// The exit status as the log line shows it: "exit code: 3" in decimal, "exit code: 0xC0000005"
// (eight upper-case hexadecimal digits) when the code's highest bit is set, "signal: 11" for a
// process a signal ended, which has no exit code.
std::string describe_exit(const platform::ExitStatus& status);

void poll_running_games(engine::Commands commands, engine::ResMut<GameLibrary> library,
                        engine::ResMut<session::SessionData> session, engine::Res<session::SessionStorage> storage,
                        engine::EventWriter<core::tray::ShowLauncher> show,
                        engine::ResMut<engine::NextState<LoginState>> next_login, engine::TimeAlarm time);

}  // namespace tovik::games
