#include "platform/app_entries.hpp"

#include "platform/known_folders.hpp"
#include "platform/settings_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace platform {
namespace fs = std::filesystem;
namespace {

// The values live in the settings store under the same key path as the registry entry; the desktop
// entry file is a rendering of them.
constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::string entry_key(std::string_view entry_name) {
    return std::string(kUninstallKey) + "\\" + std::string(entry_name);
}

// The values an installed-apps entry carries, in the order the file lists them.
constexpr std::array<std::string_view, 10> kEntryValueNames{
    "DisplayName",     "DisplayVersion",  "Publisher", "URLInfoAbout", "DisplayIcon",
    "InstallLocation", "UninstallString", "NoModify",  "NoRepair",     "EstimatedSize"};

base::Unexpected<std::string> errno_error(std::string_view what) {
    return base::unexpected(std::string(what) + ": " + std::strerror(errno));
}

// A desktop entry "string" value: backslash, line breaks and tabs escaped, so one value stays one line.
std::string escape_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    // A leading space would be taken as the separator's white space.
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

// One argument of an Exec line: quoted, with the characters the quoting reserves escaped, and
// '%' doubled so that it is never taken for a field code.
std::string exec_argument(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// A command line of the form the entry stores (the program in double quotes, then arguments
// separated by spaces) as Exec words.
std::vector<std::string> command_words(std::string_view command) {
    std::vector<std::string> words;
    if (!command.empty() && command.front() == '"') {
        const std::size_t close = command.find('"', 1);
        if (close == std::string_view::npos) return {std::string(command.substr(1))};
        words.emplace_back(command.substr(1, close - 1));
        command.remove_prefix(close + 1);
    }
    std::size_t at = 0;
    while (at < command.size()) {
        const std::size_t space = command.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? command.size() : space;
        if (end > at) words.emplace_back(command.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

std::string exec_line(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += exec_argument(word);
    }
    return line;
}

// Writes the file whole beside its final name and moves it into place: a reader never sees half a
// file, and a link at the path is replaced, never followed.
base::Result<void, std::string> write_file_replacing(const fs::path& path, const std::string& content, mode_t mode) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::random_device random;
    const fs::path temp = path.string() + ".tmp-" + std::to_string(random());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno_error(temp.string());
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            auto error = errno_error(temp.string());
            ::close(fd);
            ::unlink(temp.c_str());
            return error;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, mode) != 0 || ::close(fd) != 0) {
        auto error = errno_error(temp.string());
        ::unlink(temp.c_str());
        return error;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        auto error = errno_error(path.string());
        ::unlink(temp.c_str());
        return error;
    }
    return {};
}

std::string value_text(const SettingsValue& value) {
    if (const auto* text = std::get_if<std::string>(&value.data)) return *text;
    if (const auto* number = std::get_if<std::uint32_t>(&value.data)) return std::to_string(*number);
    if (const auto* wide = std::get_if<std::uint64_t>(&value.data)) return std::to_string(*wide);
    return {};
}

// The desktop entry of the stored values: shown under the display name, opened it starts the
// program of the uninstall command, and its "Uninstall" action runs that command. Every value is
// also kept under its own key.
base::Result<std::string, std::string> render_entry(SettingsStore& store, const std::string& key) {
    std::string name, icon, location, uninstall, own_keys;
    for (std::string_view value_name : kEntryValueNames) {
        auto value = store.get(key, value_name);
        if (!value) return base::unexpected(value.error().message);
        if (!value->has_value()) continue;
        const std::string text = value_text(**value);
        own_keys += "X-Tovik-" + std::string(value_name) + "=" + escape_value(text) + "\n";
        if (value_name == "DisplayName") name = text;
        if (value_name == "DisplayIcon") icon = text;
        if (value_name == "InstallLocation") location = text;
        if (value_name == "UninstallString") uninstall = text;
    }
    std::string out = "[Desktop Entry]\nType=Application\nVersion=1.5\n";
    out += "Name=" + escape_value(name) + "\n";
    if (!icon.empty()) out += "Icon=" + escape_value(icon) + "\n";
    if (!location.empty()) out += "Path=" + escape_value(location) + "\n";
    const std::vector<std::string> words = command_words(uninstall);
    if (!words.empty()) {
        out += "Exec=" + escape_value(exec_line({words.front()})) + "\n";
        out += "Actions=Uninstall;\n";
    }
    out += "Categories=Game;\n";
    out += own_keys;
    if (!words.empty()) {
        out += "\n[Desktop Action Uninstall]\nName=Uninstall\nExec=" + escape_value(exec_line(words)) + "\n";
    }
    return out;
}

}  // namespace

std::optional<std::filesystem::path> installed_app_entry_path(std::string_view entry_name) {
    auto data = local_app_data_dir();
    if (!data) return std::nullopt;
    return *data / "applications" / (std::string(entry_name) + ".desktop");
}

base::Result<void, std::string> remove_installed_app_entry(std::string_view entry_name) {
    auto path = installed_app_entry_path(entry_name);
    if (!path) return base::unexpected(std::string("no applications folder"));
    // The stored values go with the file; an empty name would address the whole uninstall list.
    if (!entry_name.empty()) (void)open_user_settings()->remove_key(entry_key(entry_name));
    if (::unlink(path->c_str()) != 0) return base::unexpected(std::string(std::strerror(errno)));
    return {};
}

std::string desktop_shortcut_file_name(std::string_view display_name) { return std::string(display_name) + ".desktop"; }

base::Result<void, std::string> write_installed_app_entry(std::string_view entry_name,
                                                          std::span<const AppEntryValue> values) {
    if (entry_name.empty()) return base::unexpected(std::string("no entry name"));
    auto path = installed_app_entry_path(entry_name);
    if (!path) return base::unexpected(std::string("no applications folder"));
    // Nothing is stored when the file cannot have its folder.
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return base::unexpected(path->parent_path().string() + ": " + ec.message());
    const std::string key = entry_key(entry_name);
    auto store = open_user_settings();
    std::optional<std::string> failure;
    for (const AppEntryValue& value : values) {
        const SettingsValue stored = std::holds_alternative<std::string>(value.data)
                                         ? SettingsValue::text(std::get<std::string>(value.data))
                                         : SettingsValue::dword(std::get<std::uint32_t>(value.data));
        if (auto set = store->set(key, value.name, stored); !set) {
            failure = set.error().message;
            break;
        }
    }
    // The file shows what is stored, the values written before a failure included.
    auto content = render_entry(*store, key);
    if (!content) return base::unexpected(failure.value_or(content.error()));
    auto written = write_file_replacing(*path, *content, 0644);
    if (failure) return base::unexpected(*failure);
    return written;
}

std::optional<std::uint32_t> read_installed_app_entry_number(std::string_view entry_name, std::string_view value_name) {
    if (entry_name.empty()) return std::nullopt;
    auto value = open_user_settings()->get(entry_key(entry_name), value_name);
    if (!value || !value->has_value() || (*value)->type != SettingsType::dword) return std::nullopt;
    const auto* number = std::get_if<std::uint32_t>(&(*value)->data);
    if (!number) return std::nullopt;
    return *number;
}

base::Result<void, std::string> create_shortcut(const ShortcutFields& fields) {
    std::string out = "[Desktop Entry]\nType=Application\nVersion=1.5\n";
    out += "Name=" + escape_value(fields.description) + "\n";
    out += "Comment=" + escape_value(fields.description) + "\n";
    out += "Exec=" + escape_value(exec_line({fields.target.string()})) + "\n";
    if (fields.target.has_parent_path()) out += "Path=" + escape_value(fields.target.parent_path().string()) + "\n";
    out += "Icon=" + escape_value(fields.icon.string()) + "\n";
    // Desktops start only launchers that may run.
    return write_file_replacing(fields.link, out, 0755);
}

}  // namespace platform
