/*
 * Turns system calls that signal size, absence and failure in their own ways into plain C++
 * values. Texts and token data are measured first and then fetched, while an environment variable
 * is read into a buffer that grows until it fits. Failures come back as an empty value, nullopt,
 * false or an error code in the result. narrow does the final conversion for narrow_strict and
 * error_text, and current_environment and environment_block read and write the same kind of block
 * through one ordered map.
 */
#include "platform/windows/win32.hpp"

#include <aclapi.h>

namespace platform::win32 {

std::wstring widen(std::string_view text) {
    // The conversion call treats a length of zero as an error, so empty text is answered here.
    if (text.empty()) return {};
    // The call without a buffer only measures. The length is passed explicitly, so no terminator
    // is counted: the two UTF-8 bytes of "é" give n = 1. A failed measurement yields an empty
    // text.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::optional<std::string> narrow_strict(std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
            // Steps over the low half just checked; otherwise, for D83D DE00, the loop would meet
            // DE00 alone and refuse a valid pair.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return narrow(text);
}

std::optional<std::wstring> environment_variable(const std::wstring& name) {
    std::vector<wchar_t> buffer(256);
    for (;;) {
        // A return of 0 means either an empty value or a missing variable. Clearing the last error
        // first keeps a stale code from making an empty value look unset.
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        // On success n leaves out the NUL, on a short buffer it includes it: a value of 300 units
        // first gives 301, then 300 after the resize. Looping also covers a value that grows
        // between two calls.
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(n);
    }
}

std::string error_text(DWORD code) {
    LocalMemory<wchar_t*> buffer;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(buffer.out()), 0, nullptr);
    std::wstring message(buffer ? buffer.get() : L"", buffer ? n : 0);
    // System messages usually end in a full stop and a line break. Both are cut before the number
    // is added, so code 5 in English reads "Access is denied (5)".
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    if (message.empty()) return "system error " + std::to_string(code);
    return narrow(message) + " (" + std::to_string(code) + ")";
}

std::optional<UserSid> current_user_sid() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
    Handle token(raw);
    DWORD needed = 0;
    // Expected to fail: it is made for the size it leaves in needed, because SIDs vary in length.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &needed);
    if (needed == 0) return std::nullopt;
    std::vector<unsigned char> info(needed);
    if (!GetTokenInformation(token.get(), TokenUser, info.data(), needed, &needed)) return std::nullopt;
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(info.data())->User.Sid;
    if (!IsValidSid(sid)) return std::nullopt;
    UserSid out;
    out.bytes.resize(GetLengthSid(sid));
    // The token's SID points into info, which is freed on return, so the result needs its own
    // copy.
    if (!CopySid(static_cast<DWORD>(out.bytes.size()), out.get(), sid)) return std::nullopt;
    return out;
}

bool owned_by_us(HANDLE object, PSID user) {
    PSID owner = nullptr;  // inside the descriptor
    LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        descriptor.out()) != ERROR_SUCCESS) {
        return false;
    }
    bool ours = owner != nullptr && EqualSid(owner, user);
    // The token's default owner is looked up only when the direct comparison fails; if the token
    // cannot be read, the answer stays false.
    if (!ours && owner != nullptr) {
        HANDLE raw = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
            Handle token(raw);
            DWORD needed = 0;
            GetTokenInformation(token.get(), TokenOwner, nullptr, 0, &needed);
            std::vector<unsigned char> info(needed);
            if (needed != 0 && GetTokenInformation(token.get(), TokenOwner, info.data(), needed, &needed))
                ours = EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner) != 0;
        }
    }
    return ours;
}

bool NoCase::operator()(const std::wstring& a, const std::wstring& b) const {
    // A failed comparison returns 0, which counts as "not less". Path and PATH are one key in the
    // map.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_LESS_THAN;
}

Environment current_environment() {
    Environment vars;
    if (wchar_t* env = GetEnvironmentStringsW()) {
        for (const wchar_t* p = env; *p != L'\0'; p += wcslen(p) + 1) {
            std::wstring entry(p);
            // Searching from index 1 passes over a leading '=': in "=C:=C:\work" the match is at
            // 3.
            const auto eq = entry.find(L'=', 1);
            if (eq == std::wstring::npos) continue;
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsW(env);
    }
    return vars;
}

std::wstring environment_block(const Environment& vars) {
    std::wstring block;
    for (const auto& [name, value] : vars) {
        block += name;
        block += L'=';
        block += value;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

FolderListing list_folder(const std::filesystem::path& folder) {
    FolderListing listing;
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder / L"*").native();
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        listing.error = GetLastError();
        return listing;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") listing.entries.push_back({name, found.dwFileAttributes});
    } while (FindNextFileW(search, &found));
    // Read before FindClose, which may overwrite the last error.
    const DWORD list_error = GetLastError();
    FindClose(search);
    // A listing that breaks off keeps the entries read so far beside the error, so entries is
    // complete only when error is ERROR_SUCCESS.
    if (list_error != ERROR_NO_MORE_FILES) listing.error = list_error;
    return listing;
}

}  // namespace platform::win32
