// Windows has no descriptor-relative opens in its documented interface, so each folder on the way
// is checked for a reparse point (symbolic link, junction, mount point) before it is entered, and
// the file itself before it is replaced. Only folders the program itself created are expected
// below the root, so a reparse point there is refused outright. Every open of a file asks for the
// reparse point itself, never its target, and a name that opens a device (such as "NUL") is
// refused by the handle's type.
#include "platform/safe_files.hpp"
#include "platform/windows/win32.hpp"

#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace fs = std::filesystem;
namespace {

using win32::Handle;

bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

base::Unexpected<SafeFileError> system_error(DWORD code) {
    return base::unexpected(SafeFileError{win32::error_text(code), is_missing(code)});
}

base::Unexpected<SafeFileError> refused(std::string why) { return base::unexpected(SafeFileError{std::move(why)}); }

base::Unexpected<SafeFileError> reparse_point() { return refused("is a link or junction"); }

Handle open_itself(const fs::path& p, DWORD access) {
    return Handle(CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<BY_HANDLE_FILE_INFORMATION> info_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
    return info;
}

// What the listing of the parent folder says of the entry: it tells a link for what it is even
// where an open of the path itself cannot (as under some file systems and Wine).
bool listed_as_reparse_point(const fs::path& p) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(p.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The object's owner is this user, or the owner this user's new objects get (such as the
// administrators of an elevated session).
bool owned_by_us(HANDLE object) {
    auto user = win32::current_user_sid();
    return user && win32::owned_by_us(object, user->get());
}

// The folder is a real folder (not a reparse point) of the current user's.
SafeFileStatus check_own_folder(const fs::path& folder) {
    const fs::path path = folder.empty() ? fs::path(L".") : folder;
    if (listed_as_reparse_point(path)) return refused("the folder is a link or junction");
    Handle dir = open_itself(path, READ_CONTROL | FILE_READ_ATTRIBUTES);
    if (!dir) return system_error(GetLastError());
    const auto info = info_of(dir.get());
    if (!info) return system_error(GetLastError());
    if (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return refused("the folder is a link or junction");
    if (!(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return system_error(ERROR_DIRECTORY);
    if (!owned_by_us(dir.get())) return refused("the folder belongs to another user");
    return {};
}

// Walks `relative` below `root`, creating missing folders when asked.
SafeFileStatus walk_folders(const fs::path& root, const fs::path& relative, bool create) {
    if (auto ours = check_own_folder(root); !ours) return ours;
    fs::path current = root;
    for (const fs::path& part : relative) {
        const std::wstring& name = part.native();
        if (name.empty() || name == L"." || name == L"\\" || name == L"/") continue;
        if (name == L"..") return refused("path leaves its folder");
        current /= part;
        if (create && !CreateDirectoryW(current.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return system_error(GetLastError());
        const DWORD attributes = GetFileAttributesW(current.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return system_error(GetLastError());
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return reparse_point();
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return system_error(ERROR_DIRECTORY);
    }
    return {};
}

bool plain_name(const fs::path& name) { return !name.empty() && name != L"." && name != L".."; }

// Makes room for a new file at `path`: a plain file of its own is deleted; a link, a second name
// of another file, a folder or a device there is refused.
SafeFileStatus clear_name(const fs::path& path) {
    if (listed_as_reparse_point(path)) return reparse_point();
    Handle existing = open_itself(path, FILE_READ_ATTRIBUTES);
    if (!existing) {
        const DWORD code = GetLastError();
        if (is_missing(code)) return {};
        return system_error(code);
    }
    if (GetFileType(existing.get()) != FILE_TYPE_DISK) return refused("not a regular file");
    const auto info = info_of(existing.get());
    if (!info) return system_error(GetLastError());
    if (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return reparse_point();
    if (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return refused("is a folder");
    if (info->nNumberOfLinks > 1) return refused("the file has other links (a hard link)");
    existing.reset();
    if (!DeleteFileW(path.c_str())) {
        const DWORD code = GetLastError();
        if (code == ERROR_ACCESS_DENIED && (info->dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
            SetFileAttributesW(path.c_str(), info->dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
            if (DeleteFileW(path.c_str())) return {};
            return system_error(GetLastError());
        }
        if (!is_missing(code)) return system_error(code);
    }
    return {};
}

[[nodiscard]] bool write_all(HANDLE file, const void* data, std::size_t size) {
    auto p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const DWORD piece = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, p, piece, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

std::atomic<unsigned> temp_counter{0};

}  // namespace

struct OutputFile::Impl {
    Handle file;
};

OutputFile::OutputFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

SafeFileStatus OutputFile::write(std::span<const std::byte> bytes) {
    if (!write_all(impl_->file.get(), bytes.data(), bytes.size())) return system_error(GetLastError());
    return {};
}

// A write that the system accepted is in the file; closing a local file reports nothing further.
SafeFileStatus OutputFile::close() {
    impl_->file.reset();
    return {};
}

SafeFileStatus create_folders_below(const fs::path& root, const fs::path& relative) {
    return walk_folders(root, relative, true);
}

base::Result<OutputFile, SafeFileError> create_file_below(const fs::path& root, const fs::path& relative, bool) {
    if (!plain_name(relative.filename())) return system_error(ERROR_DIRECTORY);
    if (auto folders = walk_folders(root, relative.parent_path(), false); !folders)
        return base::unexpected(std::move(folders).error());
    const fs::path path = root / relative;
    if (auto cleared = clear_name(path); !cleared) return base::unexpected(std::move(cleared).error());
    // CREATE_NEW: whatever was planted at the name since it was cleared makes the creation fail.
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return system_error(GetLastError());
    auto impl = std::make_unique<OutputFile::Impl>();
    impl->file = std::move(file);
    return OutputFile(std::move(impl));
}

SafeFileStatus remove_file_below(const fs::path& root, const fs::path& relative) {
    if (!plain_name(relative.filename())) return system_error(ERROR_DIRECTORY);
    if (auto folders = walk_folders(root, relative.parent_path(), false); !folders)
        return folders.error().missing ? SafeFileStatus() : folders;
    const fs::path path = root / relative;
    if (!DeleteFileW(path.c_str()) && !is_missing(GetLastError())) return system_error(GetLastError());
    return {};
}

SafeFileStatus create_own_folder(const fs::path& folder) {
    fs::path prefix;
    for (const auto& part : folder) {
        prefix /= part;
        // The drive and root ("C:", "\") are never created.
        if (prefix == folder.root_path() || prefix == folder.root_name() || part.empty()) continue;
        if (!CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return system_error(GetLastError());
    }
    return check_own_folder(folder);
}

base::Result<std::string, SafeFileError> read_own_file(const fs::path& file, std::uint64_t max_size) {
    if (!plain_name(file.filename())) return system_error(ERROR_DIRECTORY);
    if (auto ours = check_own_folder(file.parent_path()); !ours) return base::unexpected(std::move(ours).error());
    if (listed_as_reparse_point(file)) return reparse_point();
    Handle in(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!in) {
        // A folder opens only with backup semantics; without them it is refused as access denied.
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(file.c_str());
        if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return base::unexpected(SafeFileError{"is a folder", false, true});
        return system_error(code);
    }
    if (GetFileType(in.get()) != FILE_TYPE_DISK) return refused("not a regular file");
    const auto info = info_of(in.get());
    if (!info) return system_error(GetLastError());
    if (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return reparse_point();
    if (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return base::unexpected(SafeFileError{"is a folder", false, true});
    const std::uint64_t size = (static_cast<std::uint64_t>(info->nFileSizeHigh) << 32) | info->nFileSizeLow;
    if (size > max_size) return refused("the file is larger than it may be");

    // The buffer starts at the size the file has now, plus one byte that shows a file grown since;
    // it grows with such a file, up to one byte past the cap.
    const std::uint64_t limit = max_size == std::numeric_limits<std::uint64_t>::max() ? max_size : max_size + 1;
    std::string text(static_cast<std::size_t>(std::min(size, max_size) + 1), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (text.size() >= limit) break;
            text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, std::uint64_t{text.size()} * 2)));
        }
        const std::size_t left = text.size() - used;
        const DWORD piece = left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left);
        DWORD read = 0;
        if (!ReadFile(in.get(), text.data() + used, piece, &read, nullptr)) return system_error(GetLastError());
        if (read == 0) break;
        used += read;
    }
    if (used > max_size) return refused("the file is larger than it may be");
    text.resize(used);
    return text;
}

SafeFileStatus replace_own_file(const fs::path& file, std::string_view bytes) {
    const fs::path name = file.filename();
    if (!plain_name(name)) return system_error(ERROR_DIRECTORY);
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(L".");
    if (auto ours = check_own_folder(folder); !ours) return ours;

    Handle out;
    fs::path temp;
    for (int attempt = 0; attempt < 100 && !out; ++attempt) {
        temp = folder / (L"." + name.native() + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                         std::to_wstring(temp_counter.fetch_add(1)) + L".tmp");
        out = Handle(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!out && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return system_error(GetLastError());
    }
    if (!out) return system_error(ERROR_FILE_EXISTS);
    auto discard = [&](DWORD code) {
        out.reset();
        DeleteFileW(temp.c_str());
        return system_error(code);
    };
    if (!write_all(out.get(), bytes.data(), bytes.size())) return discard(GetLastError());
    if (!FlushFileBuffers(out.get())) return discard(GetLastError());
    out.reset();
    // The rename replaces whatever stands at the name, a link included, without following it.
    if (!MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return discard(GetLastError());
    return {};
}

SafeFileStatus remove_own_file(const fs::path& file) {
    if (!plain_name(file.filename())) return system_error(ERROR_DIRECTORY);
    if (auto ours = check_own_folder(file.parent_path()); !ours) return ours.error().missing ? SafeFileStatus() : ours;
    if (!DeleteFileW(file.c_str()) && !is_missing(GetLastError())) return system_error(GetLastError());
    return {};
}

SafeFileStatus remove_own_files_named(const fs::path& folder, std::string_view prefix) {
    if (auto ours = check_own_folder(folder); !ours) return ours.error().missing ? SafeFileStatus() : ours;
    const std::wstring wide_prefix = win32::widen(prefix);
    const win32::FolderListing listing = win32::list_folder(folder);
    if (is_missing(listing.error)) return {};
    if (listing.error != ERROR_SUCCESS) return system_error(listing.error);

    SafeFileStatus first;
    for (const win32::FolderEntry& entry : listing.entries) {
        if (entry.name.rfind(wide_prefix, 0) != 0) continue;
        const fs::path path = folder / entry.name;
        const bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool directory = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (directory && !link) continue;
        // A link to a folder goes as a folder entry, its target never entered.
        const BOOL removed = directory ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
        if (!removed && !is_missing(GetLastError()) && first) first = system_error(GetLastError());
    }
    return first;
}

}  // namespace platform
