/*
 * Turns paths into text and back through the win32 helpers; incoming text is widened first.
 */
#include "platform/path_text.hpp"
#include "platform/windows/win32.hpp"

namespace platform {

std::string path_text(const std::filesystem::path& path) { return win32::path_text(path); }

std::filesystem::path path_from_text(std::string_view text) { return win32::to_path(win32::widen(text)); }

}  // namespace platform
