#pragma once
// What every Windows service here shares: text conversion between UTF-8 and the system's UTF-16,
// owners of handles and registry keys, and the system's description of an error code. Only the
// files of this folder include it, so no caller ever sees a Windows type.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::win32 {

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD. The first NUL does not end the text.
std::wstring widen(std::string_view text);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);
// UTF-16 to UTF-8, none when the text holds an unpaired surrogate.
std::optional<std::string> narrow_strict(std::wstring_view text);

// An environment variable of this process as the system holds it; none when it is not set.
std::optional<std::wstring> environment_variable(const std::wstring& name);

// Paths cross into the system as their UTF-16 form and come back from it the same way, never
// through the process's ANSI code page.
inline std::filesystem::path to_path(std::wstring_view native) { return std::filesystem::path(std::wstring(native)); }
inline std::string path_text(const std::filesystem::path& path) { return narrow(path.native()); }

// The system's text for an error code, with the number: "Access is denied. (5)".
std::string error_text(DWORD code);

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) noexcept : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != nullptr; }
    void reset() noexcept {
        if (h_) CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

// A registry key, or memory the system allocated for a result (an access list, a security
// descriptor, a text), given back by `Release` on every path. `out()` is the address the system's
// call fills in.
template <class T, void (*Release)(T) noexcept>
class Owned {
public:
    Owned() = default;
    explicit Owned(T p) noexcept : p_(p) {}
    Owned(Owned&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Owned& operator=(Owned&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }
    T get() const noexcept { return p_; }
    T* out() noexcept {
        reset();
        return &p_;
    }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept {
        if (p_) Release(p_);
        p_ = nullptr;
    }

private:
    T p_ = nullptr;
};

inline void close_key(HKEY key) noexcept { RegCloseKey(key); }
template <class T>
inline void free_local(T memory) noexcept {
    LocalFree(memory);
}

using Key = Owned<HKEY, close_key>;
template <class T>
using LocalMemory = Owned<T, free_local<T>>;

// The security identifier of the user this process runs as, in a buffer it owns.
struct UserSid {
    std::vector<unsigned char> bytes;  // heap storage keeps the DWORD alignment a SID needs
    PSID get() const { return const_cast<unsigned char*>(bytes.data()); }
};
std::optional<UserSid> current_user_sid();

// The file object's owner is `user`, or the owner this user's new objects get (such as the
// administrators of an elevated session); false when the owner cannot be read.
bool owned_by_us(HANDLE object, PSID user);

// The environment of a child process: names compared as Windows compares them, without regard to
// letter case.
struct NoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};
using Environment = std::map<std::wstring, std::wstring, NoCase>;
// This process's environment; entries such as "=C:=C:\work" keep their leading '=' in the name.
Environment current_environment();
// The block CreateProcessW takes: "name=value" entries, each ended by a NUL, then one more NUL.
std::wstring environment_block(const Environment& vars);

// One entry of a folder listing, links and junctions as themselves.
struct FolderEntry {
    std::wstring name;
    DWORD attributes = 0;
};
// The entries of `folder` but "." and "..", read in one pass before anything is changed there; the
// error is the system's code (ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND where nothing is there).
struct FolderListing {
    std::vector<FolderEntry> entries;
    DWORD error = ERROR_SUCCESS;
};
FolderListing list_folder(const std::filesystem::path& folder);

}  // namespace platform::win32
