#pragma once
// Native message boxes. The asynchronous helper shows a box on a thread of its own and returns at
// once (frames keep running); the synchronous one blocks until the user answers and returns the
// pressed button. Styles and button identifiers use the classic message-box numbering, so callers
// state exactly which buttons, icon and default button a box has.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

enum class MessageBoxKind : std::uint8_t { Information = 0, Warning = 1, Error = 2 };

namespace mb {
inline constexpr std::uint32_t ok = 0x0;
inline constexpr std::uint32_t yes_no = 0x4;
inline constexpr std::uint32_t icon_error = 0x10;
inline constexpr std::uint32_t icon_warning = 0x30;
inline constexpr std::uint32_t icon_information = 0x40;
inline constexpr std::uint32_t default_button2 = 0x100;
inline constexpr std::uint32_t system_modal = 0x1000;
inline constexpr std::uint32_t set_foreground = 0x10000;
inline constexpr std::uint32_t topmost = 0x40000;

inline constexpr std::int32_t id_none = 0;  // the box could not be shown
inline constexpr std::int32_t id_ok = 1;
inline constexpr std::int32_t id_yes = 6;
inline constexpr std::int32_t id_no = 7;
}  // namespace mb

// The style value of an asynchronous box of each kind: OK only, its icon, system-modal.
std::uint32_t message_box_style(MessageBoxKind kind);

// Shows the box on a new thread; the caller learns nothing about it afterwards.
void show_message_box_async(std::string title, std::string text, MessageBoxKind kind);

// Shows the box above all windows and in the foreground and waits for the answer; 0 when the
// box cannot be shown.
std::int32_t show_message_box(std::string_view title, std::string_view text, std::uint32_t style);

// Why the calling thread's last box could not be shown (the dialog system's own words); empty
// after a box that was shown or when the presenter gave no reason.
std::string last_message_box_error();

// What actually puts a box on screen. The default uses the system's dialog; tests install a
// recording one. The function may be called from several threads at once.
using MessageBoxPresenter =
    std::function<std::int32_t(const std::string& title, const std::string& text, std::uint32_t style)>;
// Installs a presenter and returns the one it replaces (an empty function restores the system's).
MessageBoxPresenter set_message_box_presenter(MessageBoxPresenter presenter);

}  // namespace platform
