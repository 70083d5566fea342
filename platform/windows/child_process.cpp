// Child processes on Windows. CreateProcessW gets the executable's full path as the application
// name, so no search path is consulted, and one command line that the child's C runtime splits
// back into exactly the given arguments. Windows has no signals: a process that was ended from
// outside still reports an exit code.
#include "platform/child_process.hpp"
#include "platform/windows/win32.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cwctype>
#include <optional>
#include <vector>

namespace platform {
namespace {

HANDLE as_handle(std::uintptr_t native) { return reinterpret_cast<HANDLE>(native); }

// One argument as the C runtime's parser reads it back: quoted when it holds white space or a
// quote or is empty; backslashes are literal except before a quote, where they are doubled.
void append_quoted(std::wstring& line, std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    // The closing quote must not be escaped by the argument's own trailing backslashes.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring environment_block(const SpawnOptions& options, std::optional<SpawnError>& error) {
    win32::Environment vars = win32::current_environment();
    for (const auto& name : options.removed_environment) vars.erase(win32::widen(name));
    for (const auto& [name, value] : options.environment) {
        if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos ||
            value.find('\0') != std::string::npos) {
            error = SpawnError{"invalid environment variable name"};
            return {};
        }
        vars[win32::widen(name)] = win32::widen(value);
    }
    return win32::environment_block(vars);
}

bool is_command_script(const std::filesystem::path& executable) {
    std::wstring ext = executable.extension().native();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return ext == L".bat" || ext == L".cmd";
}

// Inheritable copies of the three standard handles, so that the child reads and writes where the
// launcher does, as it does on Linux. The copies are the only handles the child gets (the handle
// list below): never the named mutex or a file of ours. A handle the launcher lacks (a program
// started without a console has none) stays empty in the child.
struct StandardHandles {
    std::array<win32::Handle, 3> copies;
    std::vector<HANDLE> inherited;  // distinct handles, as the handle list wants them
};

StandardHandles inheritable_standard_handles() {
    StandardHandles out;
    constexpr std::array<DWORD, 3> ids = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const HANDLE own = GetStdHandle(ids[i]);
        if (own == nullptr || own == INVALID_HANDLE_VALUE) continue;
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
            continue;
        out.copies[i] = win32::Handle(copy);
        out.inherited.push_back(copy);
    }
    return out;
}

// A process attribute list that names the only handles a child inherits.
class HandleListAttribute {
public:
    explicit HandleListAttribute(std::vector<HANDLE>& handles) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        initialised_ = true;
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                      handles.size() * sizeof(HANDLE), nullptr, nullptr))
            list_ = list;
    }
    HandleListAttribute(const HandleListAttribute&) = delete;
    HandleListAttribute& operator=(const HandleListAttribute&) = delete;
    ~HandleListAttribute() {
        if (initialised_) DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()));
    }
    // None when the list could not be made: the child then inherits nothing.
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<std::byte> buffer_;
    bool initialised_ = false;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

ExitStatus exit_status_of(HANDLE process) {
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code))
        return ExitStatus{std::nullopt, std::nullopt, win32::error_text(GetLastError())};
    return ExitStatus{static_cast<int>(code), std::nullopt, std::nullopt};
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      native_(std::exchange(other.native_, 0)),
      status_(std::move(other.status_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (native_ != 0) CloseHandle(as_handle(native_));
        pid_ = std::exchange(other.pid_, -1);
        native_ = std::exchange(other.native_, 0);
        status_ = std::move(other.status_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (native_ != 0) CloseHandle(as_handle(native_));
}

base::Result<ChildProcess, SpawnError> ChildProcess::spawn(const SpawnOptions& options) {
    // CreateProcessW hands a .bat or .cmd file to the command interpreter, whose own parsing of
    // the command line no quoting can make safe for arbitrary arguments.
    if (is_command_script(options.executable))
        return base::unexpected(SpawnError{"a command script cannot be started as a program"});
    for (const auto& argument : options.arguments) {
        if (argument.find('\0') != std::string::npos)
            return base::unexpected(SpawnError{"an argument holds a NUL character"});
    }
    std::optional<SpawnError> env_error;
    std::wstring environment = environment_block(options, env_error);
    if (env_error) return base::unexpected(*env_error);

    const std::wstring program = options.executable.native();
    std::wstring command_line;
    append_quoted(command_line, program);
    for (const auto& argument : options.arguments) {
        command_line += L' ';
        append_quoted(command_line, win32::widen(argument));
    }
    const std::wstring folder = options.working_directory.native();

    StandardHandles standard = inheritable_standard_handles();
    std::optional<HandleListAttribute> only_standard;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    BOOL inherit = FALSE;
    if (!standard.inherited.empty()) {
        only_standard.emplace(standard.inherited);
        if (only_standard->get()) {
            startup.StartupInfo.cb = sizeof startup;
            startup.lpAttributeList = only_standard->get();
            startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
            startup.StartupInfo.hStdInput = standard.copies[0].get();
            startup.StartupInfo.hStdOutput = standard.copies[1].get();
            startup.StartupInfo.hStdError = standard.copies[2].get();
            flags |= EXTENDED_STARTUPINFO_PRESENT;
            inherit = TRUE;
        }
    }
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, inherit, flags, environment.data(),
                        folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &info)) {
        return base::unexpected(SpawnError{win32::error_text(GetLastError())});
    }
    CloseHandle(info.hThread);
    return ChildProcess(static_cast<int>(info.dwProcessId), reinterpret_cast<std::uintptr_t>(info.hProcess));
}

std::optional<ExitStatus> ChildProcess::try_wait() {
    if (status_) return status_;
    if (native_ == 0) return std::nullopt;
    const DWORD waited = WaitForSingleObject(as_handle(native_), 0);
    if (waited == WAIT_OBJECT_0) {
        status_ = exit_status_of(as_handle(native_));
    } else if (waited == WAIT_FAILED) {
        status_ = ExitStatus{std::nullopt, std::nullopt, win32::error_text(GetLastError())};
    }
    return status_;
}

ExitStatus ChildProcess::wait() {
    if (status_) return *status_;
    if (native_ == 0) return ExitStatus{};
    status_ = WaitForSingleObject(as_handle(native_), INFINITE) == WAIT_OBJECT_0 ? exit_status_of(as_handle(native_))
                                                                                 : ExitStatus{};
    return *status_;
}

bool ChildProcess::terminate() {
    // The handle keeps the process object, so its id can never have passed to another process.
    if (status_ || native_ == 0 || try_wait()) return false;
    return TerminateProcess(as_handle(native_), 1) != 0;
}

}  // namespace platform
