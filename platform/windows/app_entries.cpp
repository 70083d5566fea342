// The installed-apps entry on Windows is a key of the current user's uninstall list; the
// desktop shortcut is a shell link.
#include "platform/app_entries.hpp"
#include "platform/windows/win32.hpp"

namespace platform {
namespace {

constexpr std::wstring_view kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

}  // namespace

std::optional<std::filesystem::path> installed_app_entry_path(std::string_view entry_name) {
    // The registry key's path below the current user's hive.
    return std::filesystem::path(std::wstring(kUninstallKey) + L"\\" + win32::widen(entry_name));
}

std::optional<std::string> remove_installed_app_entry(std::string_view entry_name) {
    // An empty name would address the whole uninstall list.
    if (entry_name.empty()) return std::string("no entry name");
    const std::wstring key = std::wstring(kUninstallKey) + L"\\" + win32::widen(entry_name);
    const LONG rc = RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    if (rc != ERROR_SUCCESS) return win32::error_text(static_cast<DWORD>(rc));
    return std::nullopt;
}

std::string desktop_shortcut_file_name(std::string_view display_name) { return std::string(display_name) + ".lnk"; }

}  // namespace platform
