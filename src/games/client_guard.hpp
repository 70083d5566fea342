#pragma once
// Whether a game client runs on this computer, and the two refusals shown when one blocks a
// launch or a download or install.
#include <string_view>

namespace tovik::games {

inline constexpr std::string_view kClientMutexName = "Global\\TovikUlmoraClientMutex";

// True when the client's named mutex is held (opening it refused for lack of rights counts too).
bool game_client_running();

// Logged at information level and shown in an information box without waiting for it.
void refuse_launch_client_running();
void refuse_install_client_running();

}  // namespace tovik::games
