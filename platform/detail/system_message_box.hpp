#pragma once
// The system's own dialog behind the message-box helpers, one per operating system. The helpers
// in platform/message_box.cpp hand it finished texts (already cut at their first NUL) and the
// whole style; it returns the pressed button's identifier, or mb::id_none.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::detail {

// Keeps the reason why the calling thread's box could not be shown.
void set_last_message_box_error(std::string reason);

// The text with every line longer than `line_chars` characters broken at its spaces, for a dialog
// that draws each line as it is, however wide; a word longer than a whole line is cut at its end.
// Line breaks already there stay.
std::string break_long_lines(std::string_view text, std::size_t line_chars);

std::int32_t system_message_box(const std::string& title, const std::string& text, std::uint32_t style);

}  // namespace platform::detail
