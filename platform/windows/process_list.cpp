#include "platform/process_list.hpp"
#include "platform/windows/win32.hpp"

#include <tlhelp32.h>

#include <cwchar>
#include <iterator>
#include <string>
#include <string_view>

namespace platform {
namespace {

// True when the process runs as the same user as we do.
bool same_user(HANDLE process, const win32::UserSid& ours) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return false;
    win32::Handle token(raw);
    DWORD needed = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &needed);
    if (needed == 0) return false;
    std::vector<unsigned char> info(needed);
    if (!GetTokenInformation(token.get(), TokenUser, info.data(), needed, &needed)) return false;
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(info.data())->User.Sid;
    return IsValidSid(sid) && EqualSid(sid, ours.get());
}

std::optional<std::wstring> image_path(HANDLE process) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) {
            buffer.resize(size);
            return buffer;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

// The form in which two names of one file compare equal: full, without a "\\?\" prefix, with long
// names in place of 8.3 short ones where the file exists.
std::wstring normalised(std::wstring path) {
    constexpr std::wstring_view verbatim = L"\\\\?\\";
    if (path.starts_with(verbatim) && !path.starts_with(L"\\\\?\\UNC\\")) path.erase(0, verbatim.size());
    if (DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr); n > 0) {
        std::wstring full(n, L'\0');
        n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
        if (n > 0 && n < full.size()) {
            full.resize(n);
            path = std::move(full);
        }
    }
    if (DWORD n = GetLongPathNameW(path.c_str(), nullptr, 0); n > 0) {
        std::wstring long_form(n, L'\0');
        n = GetLongPathNameW(path.c_str(), long_form.data(), n);
        if (n > 0 && n < long_form.size()) {
            long_form.resize(n);
            path = std::move(long_form);
        }
    }
    return path;
}

// The file system's comparison: without regard to letter case, character by character.
bool same_path(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Calls fn(pid, executable file name) for every process of the system's snapshot; false when none
// can be taken.
template <class F>
bool for_each_process(F&& fn) {
    win32::Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    if (!Process32FirstW(snapshot.get(), &entry)) return GetLastError() == ERROR_NO_MORE_FILES;
    do {
        if (entry.th32ProcessID == 0) continue;
        const ProcessFileName name(entry.szExeFile, wcsnlen(entry.szExeFile, std::size(entry.szExeFile)));
        fn(static_cast<std::uint32_t>(entry.th32ProcessID), name);
    } while (Process32NextW(snapshot.get(), &entry));
    return true;
}

}  // namespace

std::optional<std::vector<ProcessEntry>> list_user_processes(const ProcessNameFilter& wanted) {
    const auto ours = win32::current_user_sid();
    if (!ours) return std::nullopt;
    std::vector<ProcessEntry> out;
    const bool listed = for_each_process([&](std::uint32_t pid, ProcessFileName name) {
        // The snapshot's name costs nothing; opening the process and asking its token does.
        if (wanted && !wanted(name)) return;
        win32::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        if (!process || !same_user(process.get(), *ours)) return;
        if (auto image = image_path(process.get())) out.push_back(ProcessEntry{pid, win32::to_path(*image)});
    });
    if (!listed) return std::nullopt;
    return out;
}

std::size_t terminate_processes_with_executable(const std::filesystem::path& executable) {
    const auto ours = win32::current_user_sid();
    if (!ours || executable.empty()) return 0;
    const std::wstring wanted = normalised(executable.native());
    const DWORD self = GetCurrentProcessId();
    std::size_t ended = 0;
    for_each_process([&](std::uint32_t pid, ProcessFileName) {
        if (pid == self) return;
        // One handle for the checks and the end, so both concern the same process.
        win32::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid));
        if (!process || !same_user(process.get(), *ours)) return;
        const auto image = image_path(process.get());
        if (!image || !same_path(normalised(*image), wanted)) return;
        if (TerminateProcess(process.get(), 1)) ++ended;
    });
    return ended;
}

}  // namespace platform
