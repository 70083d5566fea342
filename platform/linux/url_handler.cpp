// xdg-open from PATH. Only absolute PATH entries count: an empty or relative one would name the
// launcher's working folder, where anything may lie.
#include "platform/url_handler.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {
namespace {

namespace fs = std::filesystem;

bool is_executable_file(const fs::path& candidate) {
    struct stat facts {};
    return ::stat(candidate.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
}

}  // namespace

base::Result<UrlHandlerCommand, std::string> url_handler_command(std::string_view address) {
    if (!is_web_address(address)) return base::unexpected(std::string("not a web address"));
    const char* found = std::getenv("PATH");
    const std::string path = found ? found : "";
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (entry.empty() || entry.front() != '/') continue;
        const fs::path candidate = fs::path(entry) / "xdg-open";
        if (is_executable_file(candidate)) return UrlHandlerCommand{candidate, {std::string(address)}};
    }
    return base::unexpected(std::string("xdg-open was not found in PATH"));
}

}  // namespace platform
