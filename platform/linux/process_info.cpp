/*
 * Reports on the current process and its machine, and changes process-wide state: the environment
 * and the SIGPIPE action. The arguments live in one static list that set_arguments fills and
 * arguments returns by reference, so it is empty until filled, and a refill changes what earlier
 * callers see.
 */
#include "platform/process_info.hpp"
#include "base/utf8.hpp"

#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::vector<std::string>& args_storage() {
    static std::vector<std::string> args;
    return args;
}

bool valid_utf8(std::string_view s) { return base::utf8::is_valid(s); }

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
    // Starts at 1 to leave out the program name: {"app", "-x"} stores just "-x".
    for (int i = 1; i < argc; ++i) a.emplace_back(argv[i] ? argv[i] : "");
}

const std::vector<std::string>& arguments() { return args_storage(); }

std::optional<std::string> get_env(std::string_view name) {
    std::string n(name);
    const char* v = std::getenv(n.c_str());
    if (!v) return std::nullopt;
    std::string value(v);
    // A value that is not valid UTF-8 reads as if the variable were unset.
    if (!valid_utf8(value)) return std::nullopt;
    return value;
}

bool set_env(std::string_view name, std::string_view value) {
    // setenv takes C strings, so an embedded NUL would silently cut "A\0B" down to "A".
    if (name.empty() || name.find('=') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
        value.find('\0') != std::string_view::npos) {
        return false;
    }
    return setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

void unset_env(std::string_view name) { unsetenv(std::string(name).c_str()); }

void ignore_broken_pipe_signal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        // Replaces only the default action, which ends the process on a write to a closed pipe; an
        // installed handler stays. Once ignored, such writes fail with EPIPE.
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

void allow_any_process_to_take_foreground() {
    // X11 window managers let a client raise its own window on request; nothing to grant here.
}

void use_parent_console() {}

SystemFamily system_family() { return SystemFamily::Linux; }

bool is_arm64_machine() {
    utsname name{};
    if (::uname(&name) != 0) return false;
    const std::string_view machine = name.machine;
    return machine == "aarch64" || machine == "arm64";
}

}  // namespace platform
