#pragma once
// The system's own dialog behind the message-box helpers, one per operating system. The helpers
// in platform/message_box.cpp hand it finished texts (already cut at their first NUL) and the
// whole style; it returns the pressed button's identifier, or mb::id_none.
#include <cstdint>
#include <string>

namespace platform::detail {

// Keeps the reason why the calling thread's box could not be shown.
void set_last_message_box_error(std::string reason);

std::int32_t system_message_box(const std::string& title, const std::string& text, std::uint32_t style);

}  // namespace platform::detail
