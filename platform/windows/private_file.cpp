// Owner-only files on Windows. A file or folder made here carries a protected access list with a
// single entry, full access for the current user: nothing is inherited from the folder above, so
// a profile whose folders grant others access still keeps these files to their owner. No step
// follows a reparse point (a symbolic link or a junction): each open asks for the point itself.
#include "platform/private_file.hpp"

#include "platform/known_folders.hpp"
#include "platform/windows/win32.hpp"

#include <aclapi.h>
#include <sddl.h>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <vector>

namespace platform {
namespace {

using win32::Handle;
namespace fs = std::filesystem;

base::Unexpected<FileError> last_error(std::string what) {
    return base::unexpected(FileError{static_cast<int>(GetLastError()), std::move(what)});
}

std::string shown(const fs::path& p) { return win32::path_text(p); }

// The access list and the descriptor that carries it, alive as long as a creation needs them.
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity() {
        auto sid = win32::current_user_sid();
        if (!sid) return;
        sid_ = std::move(*sid);
        EXPLICIT_ACCESSW access{};
        access.grfAccessPermissions = GENERIC_ALL;
        access.grfAccessMode = SET_ACCESS;
        access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.TrusteeType = TRUSTEE_IS_USER;
        access.Trustee.ptstrName = static_cast<LPWSTR>(sid_.get());
        if (SetEntriesInAclW(1, &access, nullptr, acl_.out()) != ERROR_SUCCESS) {
            acl_.reset();
            return;
        }
        if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl_.get(), FALSE) ||
            !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
            return;
        }
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
        ready_ = true;
    }
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    bool ready() const { return ready_; }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
    // Puts the same owner-only list on an object that already exists.
    DWORD apply(HANDLE object) const {
        return SetSecurityInfo(object, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, acl_.get(), nullptr);
    }
    PSID user() const { return sid_.get(); }

private:
    win32::UserSid sid_;
    win32::LocalMemory<PACL> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

Handle open_no_follow(const fs::path& p, DWORD access, DWORD share, DWORD flags = 0) {
    return Handle(CreateFileW(p.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

[[nodiscard]] bool write_all(HANDLE file, const char* p, std::size_t n) {
    while (n > 0) {
        const DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
        DWORD written = 0;
        if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        n -= written;
    }
    return true;
}

// Overwrites `length` bytes from the start of the open file with zeros and flushes them.
[[nodiscard]] bool overwrite_with_zeros(HANDLE file, std::uint64_t length) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
    static const std::array<char, 4096> zeros{};
    while (length > 0) {
        const std::size_t n = length < zeros.size() ? static_cast<std::size_t>(length) : zeros.size();
        if (!write_all(file, zeros.data(), n)) return false;
        length -= n;
    }
    return FlushFileBuffers(file) != 0;
}

std::optional<BY_HANDLE_FILE_INFORMATION> info_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
    return info;
}

std::uint64_t size_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
}

bool is_regular(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool has_one_name(const BY_HANDLE_FILE_INFORMATION& info) { return info.nNumberOfLinks <= 1; }

// Overwrites as many bytes as the open file holds with zeros and flushes them, when `wanted` (if
// given) accepts what the file is; false when it could not be examined or written.
bool wipe_contents(HANDLE file, bool (*wanted)(const BY_HANDLE_FILE_INFORMATION&) = nullptr) {
    const auto info = info_of(file);
    if (!info || (wanted && !wanted(*info))) return false;
    return overwrite_with_zeros(file, size_of(*info));
}

// The open folder is a real folder (no reparse point) whose owner is this user. `folder` may be
// empty (its open failed): the failure is reported as the examination of `path`.
FileStatus check_own_folder(const Handle& folder, const fs::path& path, PSID user) {
    const auto info = folder ? info_of(folder.get()) : std::nullopt;
    if (!info) return last_error(fmt::format("examine {}", shown(path)));
    if (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return base::unexpected(
            FileError{ERROR_CANT_ACCESS_FILE, fmt::format("folder {} is a symbolic link", shown(path))});
    if (!(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return base::unexpected(FileError{ERROR_DIRECTORY, fmt::format("examine {}", shown(path))});
    if (!win32::owned_by_us(folder.get(), user))
        return base::unexpected(
            FileError{ERROR_ACCESS_DENIED, fmt::format("folder {} belongs to another user", shown(path))});
    return {};
}

std::atomic<unsigned> temp_counter{0};

// The folder of a private file must be a real folder (no reparse point) of the current user:
// otherwise another user could have placed the file there.
FileStatus check_private_folder(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(L".");
    Handle dir = open_no_follow(folder, READ_CONTROL | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!dir) return last_error(fmt::format("open folder {}", shown(folder)));
    auto user = win32::current_user_sid();
    if (!user) return last_error("find the current user");
    return check_own_folder(dir, folder, user->get());
}

base::Unexpected<FileError> too_large(const fs::path& file) {
    return base::unexpected(
        FileError{ERROR_FILE_TOO_LARGE, fmt::format("{} is larger than {} bytes", shown(file), kMaxPrivateFileSize)});
}

}  // namespace

std::string FileError::text() const { return fmt::format("{}: {}", what, win32::error_text(static_cast<DWORD>(code))); }

AppDataDirs user_app_data_dirs() { return {roaming_app_data_dir(), local_app_data_dir()}; }

FileStatus create_private_dirs(const fs::path& dir) {
    OwnerOnlySecurity security;
    if (!security.ready()) return last_error("build the owner-only access list");
    fs::path prefix;
    for (const auto& part : dir) {
        prefix /= part;
        // The drive and root ("C:", "\") are never created.
        if (prefix == dir.root_path() || prefix == dir.root_name() || part.empty()) continue;
        if (!CreateDirectoryW(prefix.c_str(), security.attributes()) && GetLastError() != ERROR_ALREADY_EXISTS)
            return last_error(fmt::format("create {}", shown(prefix)));
    }
    Handle folder = open_no_follow(dir, READ_CONTROL | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    return check_own_folder(folder, dir, security.user());
}

FileStatus create_game_folder(const fs::path& dir) {
    auto user = win32::current_user_sid();
    if (!user) return last_error("find the current user");
    win32::LocalMemory<LPWSTR> user_text;
    if (!ConvertSidToStringSidW(user->get(), user_text.out())) return last_error("name the current user");
    // Protected (nothing inherited from the drive's root, which lets every user create and change):
    // full control for the system, the administrators and this user; read and run for the users.
    const std::wstring sddl =
        std::wstring(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;") + user_text.get() + L")(A;OICI;0x1200a9;;;BU)";
    user_text.reset();
    win32::LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, descriptor.out(),
                                                              nullptr))
        return last_error("build the game folder's access list");
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    GetSecurityDescriptorDacl(descriptor.get(), &present, &acl, &defaulted);

    fs::path prefix;
    for (const auto& part : dir) {
        prefix /= part;
        if (prefix == dir.root_path() || prefix == dir.root_name() || part.empty()) continue;
        const bool created = CreateDirectoryW(prefix.c_str(), &attributes) != 0;
        if (!created && GetLastError() != ERROR_ALREADY_EXISTS)
            return last_error(fmt::format("create {}", shown(prefix)));
        Handle folder = open_no_follow(prefix, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        // Only the folders below the drive's root are ours to judge: one that another user made
        // first could have been given any access list, so it is not used.
        if (auto own = check_own_folder(folder, prefix, user->get()); !own) return own;
        // A folder left by an earlier version gets the same list as a new one.
        if (!created && SetSecurityInfo(folder.get(), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, acl, nullptr) != ERROR_SUCCESS)
            return last_error(fmt::format("set the access list of {}", shown(prefix)));
    }
    return {};
}

FileStatus write_private_file(const fs::path& file, std::string_view text) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(L".");
    const std::wstring name = file.filename().native();
    if (name.empty() || name == L"." || name == L"..")
        return base::unexpected(FileError{ERROR_INVALID_NAME, fmt::format("file name of {}", shown(file))});
    // The reader's own rule: a file written where it would be refused is a session lost at the
    // next start.
    if (auto folder_ok = check_private_folder(file); !folder_ok) return folder_ok;
    OwnerOnlySecurity security;
    if (!security.ready()) return last_error("build the owner-only access list");

    // A fresh name with CREATE_NEW: nothing planted under it can be followed or reused, and the
    // owner-only list is there before the first byte is written.
    Handle out;
    fs::path temp;
    for (int attempt = 0; attempt < 100 && !out; ++attempt) {
        temp = folder / (L"." + name + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                         std::to_wstring(temp_counter.fetch_add(1)) + L".tmp");
        out = Handle(CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, security.attributes(), CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return last_error(fmt::format("create {}", shown(temp)));
    }
    if (!out)
        return base::unexpected(
            FileError{ERROR_FILE_EXISTS, fmt::format("create a temporary file in {}", shown(folder))});

    auto discard_temp = [&](base::Unexpected<FileError> error) {
        // What was written may already hold the secret.
        // The temporary file is deleted next whatever the wipe gave; the caller gets the first error.
        (void)wipe_contents(out.get());
        out.reset();
        DeleteFileW(temp.c_str());
        return error;
    };
    if (!write_all(out.get(), text.data(), text.size()))
        return discard_temp(last_error(fmt::format("write {}", shown(file))));
    if (!FlushFileBuffers(out.get())) return discard_temp(last_error(fmt::format("flush {}", shown(file))));
    out.reset();

    // Hold the file being replaced, so its old bytes can be wiped once the new file is in place.
    // Sharing delete lets the rename replace it while the handle stays usable.
    Handle old = open_no_follow(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (old) {
        const auto info = info_of(old.get());
        if (!info || !is_regular(*info)) old.reset();
    }

    // The rename replaces whatever stands under the name, a symbolic link included, without following it.
    constexpr DWORD replace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    bool moved = MoveFileExW(temp.c_str(), file.c_str(), replace) != 0;
    if (!moved && old && (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_ACCESS_DENIED)) {
        // A file system that will not replace a file someone holds: the old bytes are wiped first.
        // Should the process die before the rename, the name then holds zeros, never the secret.
        // The rename below is what matters; a failed wipe leaves the old bytes as they were.
        (void)wipe_contents(old.get());
        old.reset();
        moved = MoveFileExW(temp.c_str(), file.c_str(), replace) != 0;
    }
    if (!moved) {
        const auto error = last_error(fmt::format("rename into {}", shown(file)));
        old.reset();
        Handle again(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (again) (void)wipe_contents(again.get());  // the temporary file is deleted next whatever it gave
        again.reset();
        DeleteFileW(temp.c_str());
        return error;
    }
    if (old) {
        // The new file is already in place, so a failed wipe of the old bytes cannot undo the write.
        (void)wipe_contents(old.get(), has_one_name);
    }
    return {};
}

FileResult<base::SecretString> read_private_file(const fs::path& file) {
    if (auto folder = check_private_folder(file); !folder) return base::unexpected(folder.error());
    Handle in = open_no_follow(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!in) return last_error(fmt::format("open {}", shown(file)));
    const auto info = info_of(in.get());
    if (!info) return last_error(fmt::format("examine {}", shown(file)));
    if (!is_regular(*info))
        return base::unexpected(
            FileError{ERROR_INVALID_PARAMETER, fmt::format("{} is not a regular file", shown(file))});
    if (size_of(*info) > kMaxPrivateFileSize) return too_large(file);

    base::SecretString text;
    auto& s = text.storage();
    // Sized up front so that the buffer is not copied while it grows; one byte past the cap shows
    // a file that grew since it was examined.
    s.resize(kMaxPrivateFileSize + 1);
    std::size_t used = 0;
    while (used < s.size()) {
        DWORD got = 0;
        if (!ReadFile(in.get(), s.data() + used, static_cast<DWORD>(s.size() - used), &got, nullptr))
            return last_error(fmt::format("read {}", shown(file)));
        if (got == 0) break;
        used += got;
    }
    if (used > kMaxPrivateFileSize) return too_large(file);
    s.resize(used);
    return text;
}

FileResult<Deletion> zero_and_delete_file(const fs::path& file) {
    if (auto folder = check_private_folder(file); !folder) {
        const int code = folder.error().code;
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Deletion::nothing_there;
        return base::unexpected(folder.error());
    }
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Deletion::nothing_there;

    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
        // No truncation first: that would free the old clusters with the secret still on them.
        Handle h = open_no_follow(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (h) (void)wipe_contents(h.get(), is_regular);  // errors ignored: the delete still goes ahead
    }
    // A link to a folder is a folder entry of its own: it goes as a folder, its target stays.
    const bool ok = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                        ? RemoveDirectoryW(file.c_str()) != 0
                        : DeleteFileW(file.c_str()) != 0;
    if (!ok) return last_error(fmt::format("delete {}", shown(file)));
    return Deletion::deleted;
}

}  // namespace platform
