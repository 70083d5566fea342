// The system's message box itself: the style values of the helpers are the system's own flags.
#include "platform/detail/system_message_box.hpp"
#include "platform/message_box.hpp"
#include "platform/windows/win32.hpp"

namespace platform::detail {

std::int32_t system_message_box(const std::string& title, const std::string& text, std::uint32_t style) {
    const std::wstring caption = win32::widen(title);
    const std::wstring message = win32::widen(text);
    const int pressed = MessageBoxW(nullptr, message.c_str(), caption.c_str(), style);
    if (pressed <= 0) set_last_message_box_error(win32::error_text(GetLastError()));
    // Without a desktop to show it on, some systems answer below zero rather than zero.
    return pressed > 0 ? pressed : mb::id_none;
}

}  // namespace platform::detail
