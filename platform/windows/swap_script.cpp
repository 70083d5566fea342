// The swap script on Windows: the command interpreter from the system folder runs ".\swap.bat" in
// the self-update folder. The script waits on the launcher's process id.
#include "platform/swap_script.hpp"
#include "platform/windows/win32.hpp"


namespace platform {
namespace {

namespace fs = std::filesystem;

std::wstring environment_block(const SwapScriptPaths& paths) {
    win32::Environment vars = win32::current_environment();
    vars.erase(L"NoDefaultCurrentDirectoryInExePath");
    vars[L"TOVIK_SWAP_DIR"] = paths.folder.native();
    vars[L"TOVIK_SWAP_STAGING"] = paths.staging.native();
    vars[L"TOVIK_SWAP_INSTALL"] = paths.install.native();
    vars[L"TOVIK_SWAP_EXE"] = paths.exe.native();
    vars[L"TOVIK_SWAP_FAILED"] = paths.failed.native();
    return win32::environment_block(vars);
}

std::wstring system_folder() {
    wchar_t buffer[MAX_PATH];
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\System32";
    return std::wstring(buffer, n);
}

}  // namespace

std::string_view swap_script_name() { return "swap.bat"; }

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

base::Result<void, std::string> write_swap_script(const fs::path& folder, std::string_view text) {
    const fs::path file = folder / fs::path(std::wstring(L"swap.bat"));
    // A new file, never an earlier one opened for truncation: a link (removed as itself) or a
    // second name of another file at the name would otherwise have that file's bytes replaced.
    if (!DeleteFileW(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return base::unexpected(win32::error_text(GetLastError()));
    win32::Handle h(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return base::unexpected(win32::error_text(GetLastError()));
    DWORD written = 0;
    if (!WriteFile(h.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size())
        return base::unexpected(win32::error_text(GetLastError()));
    return {};
}

base::Result<void, std::string> spawn_swap_script(const SwapScriptPaths& paths, std::uint32_t flags) {
    const std::wstring program = system_folder() + L"\\cmd.exe";
    std::wstring command_line = L"\"" + program + L"\" /C .\\swap.bat";
    std::wstring environment = environment_block(paths);
    const std::wstring folder = paths.folder.native();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        static_cast<DWORD>(flags) | CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(),
                        &startup, &info))
        return base::unexpected(win32::error_text(GetLastError()));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return {};
}

}  // namespace platform
