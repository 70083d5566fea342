#include "platform/process_info.hpp"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::vector<std::string>& args_storage() {
    static std::vector<std::string> args;
    return args;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

}  // namespace

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

void set_arguments(int argc, const char* const* argv) {
    auto& a = args_storage();
    a.clear();
    for (int i = 1; i < argc; ++i) a.emplace_back(argv[i] ? argv[i] : "");
}

const std::vector<std::string>& arguments() { return args_storage(); }

std::optional<std::string> get_env(std::string_view name) {
    std::string n(name);
    const char* v = std::getenv(n.c_str());
    if (!v) return std::nullopt;
    std::string value(v);
    if (!valid_utf8(value)) return std::nullopt;
    return value;
}

bool set_env(std::string_view name, std::string_view value) {
    if (name.empty() || name.find('=') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
        value.find('\0') != std::string_view::npos) {
        return false;
    }
    return setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

void unset_env(std::string_view name) { unsetenv(std::string(name).c_str()); }

void allow_any_process_to_take_foreground() {
    // X11 window managers let a client raise its own window on request; nothing to grant here.
}

}  // namespace platform
