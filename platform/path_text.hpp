#pragma once
// Paths as UTF-8 text and back. On Windows a path is UTF-16 and may hold an unpaired surrogate; on
// Linux it is bytes and may hold invalid UTF-8. The standard library's own conversions throw on
// such a path (mingw's path::string() and u8string()) or go through the ANSI code page (a narrow
// std::string handed to std::ifstream), so every path that becomes text, and every text that
// becomes a path to open, goes through here.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The path as UTF-8; what is not valid Unicode becomes U+FFFD. Never throws.
std::string path_text(const std::filesystem::path& path);

// The path that UTF-8 text names (an invalid sequence becomes U+FFFD on Windows, and stays as its
// bytes on Linux). Never throws.
std::filesystem::path path_from_text(std::string_view text);

}  // namespace platform
