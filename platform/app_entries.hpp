#pragma once
// The installed-apps entry of a game and the shortcut on the user's desktop. On Linux both are
// desktop entry files: the entry lives in the user's applications folder under the entry's name
// ("Tovik.<display name>.desktop", carrying the entry's values as its own keys and an uninstall
// action), the shortcut on the Desktop under the display name; the entry's values themselves are
// kept in the per-user settings store under the key path the registry uses, and the file shows
// them. On Windows the entry is a key of the current user's uninstall list with its values, the
// shortcut a shell link.
#include "base/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// Where the installed-apps entry of that name lives (none without a data folder).
std::optional<std::filesystem::path> installed_app_entry_path(std::string_view entry_name);

// Deletes the entry; an error text when it cannot be deleted, a missing entry included.
[[nodiscard]] base::Result<void, std::string> remove_installed_app_entry(std::string_view entry_name);

// The file name of a desktop shortcut for the display name ("Ulmora" -> "Ulmora.desktop").
std::string desktop_shortcut_file_name(std::string_view display_name);

// One value of an installed-apps entry: a text or an unsigned 32-bit number.
struct AppEntryValue {
    std::string name;
    std::variant<std::string, std::uint32_t> data;
};

// Creates the entry when it is missing and writes the values in the given order. The first value
// that cannot be written ends the writing (those before it stay); an error text then, as also
// when the entry cannot be created or opened.
[[nodiscard]] base::Result<void, std::string> write_installed_app_entry(std::string_view entry_name,
                                                                        std::span<const AppEntryValue> values);

// A number stored in the entry: a 32-bit value in either byte order of the system's number
// types; none when the entry or the value is missing, of another type or of another length.
std::optional<std::uint32_t> read_installed_app_entry_number(std::string_view entry_name, std::string_view value_name);

struct ShortcutFields {
    std::filesystem::path target;  // its folder, when it has one, becomes the working directory
    std::filesystem::path icon;    // the first icon of this file
    std::string description;
    std::filesystem::path link;  // the shortcut file written
};

// Writes the shortcut file, replacing any at that path (callers that must not replace one look
// first). An error text names the step that failed: "SetIconLocation failed (HRESULT 0x80070057)".
[[nodiscard]] base::Result<void, std::string> create_shortcut(const ShortcutFields& fields);

}  // namespace platform
