/*
 * Builds paths from text unchanged, while turning a path into text may lose invalid UTF-8.
 */
#include "platform/path_text.hpp"

#include "base/utf8.hpp"

namespace platform {

std::string path_text(const std::filesystem::path& path) { return base::utf8::to_lossy(path.native()); }

std::filesystem::path path_from_text(std::string_view text) { return std::filesystem::path(std::string(text)); }

}  // namespace platform
