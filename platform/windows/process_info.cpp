#include "platform/process_info.hpp"
#include "platform/windows/win32.hpp"

#include <shellapi.h>

#include <cstdio>
#include <vector>

namespace platform {
namespace {

std::vector<std::string>& args_storage() {
    static std::vector<std::string> args;
    return args;
}

// The text as main's argv holds it: the UTF-16 text in the ANSI code page.
std::string ansi_form(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();  // the terminating NUL
    return out;
}

}  // namespace

std::optional<std::filesystem::path> executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) return win32::to_path(std::wstring_view(buffer.data(), n));
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

void set_arguments(int argc, const char* const* argv) {
    auto& a = args_storage();
    a.clear();
    // main's argv is in the ANSI code page, which cannot hold every name; the system's UTF-16
    // command line can. An argument is taken from it when it is the one given here, so arguments
    // that do not come from this process's command line are kept as they are.
    int wide_count = 0;
    const win32::LocalMemory<LPWSTR*> wide(CommandLineToArgvW(GetCommandLineW(), &wide_count));
    for (int i = 1; i < argc; ++i) {
        const std::string given = argv[i] ? argv[i] : "";
        if (wide && wide_count == argc && ansi_form(wide.get()[i]) == given) {
            a.push_back(win32::narrow(wide.get()[i]));
        } else {
            a.push_back(given);
        }
    }
}

const std::vector<std::string>& arguments() { return args_storage(); }

std::optional<std::string> get_env(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    const auto value = win32::environment_variable(win32::widen(name));
    if (!value) return std::nullopt;
    return win32::narrow_strict(*value);
}

bool set_env(std::string_view name, std::string_view value) {
    if (name.empty() || name.find('=') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
        value.find('\0') != std::string_view::npos) {
        return false;
    }
    return SetEnvironmentVariableW(win32::widen(name).c_str(), win32::widen(value).c_str()) != 0;
}

void unset_env(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return;
    SetEnvironmentVariableW(win32::widen(name).c_str(), nullptr);
}

void ignore_broken_pipe_signal() {
    // Windows has no broken-pipe signal: a write to a closed socket fails with an error already.
}

void allow_any_process_to_take_foreground() { AllowSetForegroundWindow(ASFW_ANY); }

void use_parent_console() {
    // Streams the starter handed over (a pipe or a file, as tests and scripts give) stay.
    const HANDLE given = GetStdHandle(STD_ERROR_HANDLE);
    if (given != nullptr && given != INVALID_HANDLE_VALUE && GetFileType(given) != FILE_TYPE_UNKNOWN) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // The console's output handle, made the standard one and the C runtime's streams; the
    // attachment gives a GUI program neither by itself.
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    SetStdHandle(STD_OUTPUT_HANDLE, console);
    SetStdHandle(STD_ERROR_HANDLE, console);  // kept for the life of the process
    // A stream that cannot be reopened stays as it was: the lines still reach the log file.
    if (!std::freopen("CONOUT$", "w", stdout)) return;
    if (!std::freopen("CONOUT$", "w", stderr)) return;
}

SystemFamily system_family() { return SystemFamily::Windows; }

bool is_arm64_machine() {
    // Looked up at run time: systems older than Windows 10 1709 lack the call, and there the
    // answer is simply no.
    using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return false;
    auto query = reinterpret_cast<IsWow64Process2Fn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process2")));
    if (!query) return false;
    USHORT process_machine = 0;
    USHORT native_machine = 0;
    if (!query(GetCurrentProcess(), &process_machine, &native_machine)) return false;
    constexpr USHORT arm64_machine = 0xAA64;
    return native_machine == arm64_machine;
}

}  // namespace platform
