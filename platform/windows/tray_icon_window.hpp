#pragma once
// The hidden window behind a notification-area icon: its class name and the message the shell
// posts to it for the icon. Tests post the same message to it in the shell's place.
#include "platform/windows/win32.hpp"

namespace platform::win32 {

inline constexpr wchar_t tray_window_class[] = L"TovikTrayIconWindow";
inline constexpr UINT tray_callback_message = WM_APP + 1;
inline constexpr UINT tray_icon_id = 1;

}  // namespace platform::win32
