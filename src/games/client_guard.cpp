/*
 * Detects a running game client by its named mutex and tells the player when that blocks an
 * action.
 */
#include "games/client_guard.hpp"

#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "platform/message_box.hpp"
#include "platform/named_mutex.hpp"

namespace tovik::games {

// The answer holds for this moment only and reserves nothing; a client can start right after it.
bool game_client_running() { return platform::named_mutex_exists(kClientMutexName); }

void refuse_launch_client_running() {
    engine::log::info("Game client already running on this computer — launch refused");
    platform::show_message_box_async(locale::translate("game-already-running-title"),
                                     locale::translate("game-already-running"),
                                     platform::MessageBoxKind::Information);
}

// Shares its title with the launch refusal, but the text differs. It only informs: the caller must
// return to stop the install.
void refuse_install_client_running() {
    engine::log::info("Game client running outside the launcher — install/update refused");
    platform::show_message_box_async(locale::translate("game-already-running-title"),
                                     locale::translate("game-running-close-to-update"),
                                     platform::MessageBoxKind::Information);
}

}  // namespace tovik::games
