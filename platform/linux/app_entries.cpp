#include "platform/app_entries.hpp"

#include "platform/known_folders.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::optional<std::filesystem::path> installed_app_entry_path(std::string_view entry_name) {
    auto data = local_app_data_dir();
    if (!data) return std::nullopt;
    return *data / "applications" / (std::string(entry_name) + ".desktop");
}

base::Result<void, std::string> remove_installed_app_entry(std::string_view entry_name) {
    auto path = installed_app_entry_path(entry_name);
    if (!path) return base::unexpected(std::string("no applications folder"));
    if (::unlink(path->c_str()) != 0) return base::unexpected(std::string(std::strerror(errno)));
    return {};
}

std::string desktop_shortcut_file_name(std::string_view display_name) { return std::string(display_name) + ".desktop"; }

}  // namespace platform
