#pragma once
// The uninstall mode: started by the installed-apps entry with "--uninstall-game" and the game id,
// it asks in native message boxes whether to remove the game, removes the game folder, the desktop
// shortcut, the game's downloaded packages and the installed-apps entry, and says how it went.
// No window, no frame loop, no single-instance guard.
#include <string_view>

namespace tovik::core::game_uninstall {

inline constexpr const char* kGameId = "ulmora";
inline constexpr const char* kDisplayName = "Ulmora";
inline constexpr const char* kClientMutex = "Global\\TovikUlmoraClientMutex";

// Box styles (buttons, icon, default button) of the mode's four boxes.
inline constexpr unsigned kRunningStyle = 0x30;   // OK, warning
inline constexpr unsigned kConfirmStyle = 0x134;  // Yes/No, warning, No by default
inline constexpr unsigned kFailedStyle = 0x10;    // OK, error
inline constexpr unsigned kDoneStyle = 0x40;      // OK, information

// The installed-apps entry's name: "Tovik." and the display name.
inline constexpr const char* kAppEntryName = "Tovik.Ulmora";

// Runs the whole mode for the argument that followed "--uninstall-game" (empty when none) and
// gives the process's exit code: 0, or 1 when a box could not be shown (the reason is logged as
// an error), since the user was then asked or told nothing.
[[nodiscard]] int run_uninstall_mode(std::string_view argument);

// True when the argument, trimmed of white space, is the game id in any ASCII case.
bool is_game_id(std::string_view argument);

}  // namespace tovik::core::game_uninstall
