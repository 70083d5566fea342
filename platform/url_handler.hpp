#pragma once
// The program that opens a web address in the user's browser, and its arguments. Starting it is the
// caller's (through the child-process service, which never searches a path): on Windows the shell's
// URL entry point through rundll32 in the system folder; on Linux the desktop's xdg-open, the one
// program the launcher looks up in PATH, since each desktop installs it where it likes.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace platform {

struct UrlHandlerCommand {
    std::filesystem::path executable;  // a full path
    std::vector<std::string> arguments;  // after the program name; the address is the last, whole
};

// Only "https://" and "http://" addresses are handed over, so the address can never read as an
// option or a command of the handler. The error says what is missing.
[[nodiscard]] base::Result<UrlHandlerCommand, std::string> url_handler_command(std::string_view address);

// Where a web address may go: a scheme of the web, and nothing that ends an argument or a line.
[[nodiscard]] bool is_web_address(std::string_view address);

}  // namespace platform
