// Removing a folder tree on Windows. Every folder is opened as itself (never through a reparse
// point) and held open without delete sharing while it is emptied, so nobody can rename it or
// put a link in its place between the check and the deletions below it. A reparse point met
// inside (a symbolic link or a junction) is removed as an entry of its own, its target never
// entered; a mounted volume is not entered either and is reported.
#include "platform/remove_tree.hpp"
#include "platform/windows/win32.hpp"

#include <string>
#include <vector>

namespace platform {
namespace fs = std::filesystem;
namespace {

using win32::Handle;

base::Unexpected<RemoveError> error_at(const fs::path& p, DWORD code) {
    return base::unexpected(RemoveError{p, win32::error_text(code)});
}

Handle hold_folder(const fs::path& p) {
    return Handle(CreateFileW(p.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr));
}

bool is_mounted_volume(const fs::path& p) {
    std::wstring with_separator = p.native() + L"\\";
    wchar_t volume[64];
    return GetVolumeNameForVolumeMountPointW(with_separator.c_str(), volume, 64) != 0;
}

// Deletes a file, clearing a read-only attribute that would refuse the deletion.
[[nodiscard]] bool delete_file(const fs::path& p, DWORD attributes) {
    if (DeleteFileW(p.c_str())) return true;
    if (GetLastError() == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(p.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        return DeleteFileW(p.c_str()) != 0;
    }
    return false;
}

// The handle is let go only now that the folder is empty; the folder itself goes by its name.
[[nodiscard]] bool delete_held_folder(Handle& folder, const fs::path& path) {
    folder.reset();
    return RemoveDirectoryW(path.c_str()) != 0;
}

[[nodiscard]] RemoveStatus empty_folder(const fs::path& where) {
    const win32::FolderListing listing = win32::list_folder(where);
    if (listing.error == ERROR_FILE_NOT_FOUND) return {};
    if (listing.error != ERROR_SUCCESS) return error_at(where, listing.error);

    for (const win32::FolderEntry& entry : listing.entries) {
        const fs::path path = where / entry.name;
        if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (is_mounted_volume(path))
                    return base::unexpected(RemoveError{path, "another file system is mounted here"});
                // A link or junction to a folder is removed as a folder entry; its target stays.
                if (!RemoveDirectoryW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
                    return error_at(path, GetLastError());
            } else if (!delete_file(path, entry.attributes) && GetLastError() != ERROR_FILE_NOT_FOUND) {
                return error_at(path, GetLastError());
            }
        } else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            Handle child = hold_folder(path);
            if (!child) {
                if (GetLastError() == ERROR_FILE_NOT_FOUND) continue;
                return error_at(path, GetLastError());
            }
            // What the listing said may have changed since: the held handle is the truth.
            BY_HANDLE_FILE_INFORMATION info{};
            if (!GetFileInformationByHandle(child.get(), &info)) return error_at(path, GetLastError());
            if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                child.reset();
                if (!RemoveDirectoryW(path.c_str())) return error_at(path, GetLastError());
                continue;
            }
            if (auto emptied = empty_folder(path); !emptied) return emptied;
            if (!delete_held_folder(child, path)) return error_at(path, GetLastError());
        } else if (!delete_file(path, entry.attributes) && GetLastError() != ERROR_FILE_NOT_FOUND) {
            return error_at(path, GetLastError());
        }
    }
    return {};
}

}  // namespace

RemoveStatus remove_tree(const fs::path& folder) {
    DWORD attributes = GetFileAttributesW(folder.c_str());
    // The listing of the parent tells a link for what it is even where the attributes of the
    // path describe its target (as some file systems do).
    WIN32_FIND_DATAW self{};
    HANDLE search = FindFirstFileExW(folder.c_str(), FindExInfoBasic, &self, FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        attributes |= self.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return {};
        return error_at(folder, e);
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return base::unexpected(RemoveError{folder, "the folder is a symbolic link"});
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return base::unexpected(RemoveError{folder, "not a folder"});
    Handle held = hold_folder(folder);
    if (!held) return error_at(folder, GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(held.get(), &info)) return error_at(folder, GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return base::unexpected(RemoveError{folder, "the folder is a symbolic link"});
    if (auto emptied = empty_folder(folder); !emptied) return emptied;
    if (!delete_held_folder(held, folder)) return error_at(folder, GetLastError());
    return {};
}

RemoveStatus remove_tree_below(const fs::path& root, const fs::path& relative) {
    fs::path current = root;
    std::vector<fs::path> parts;
    for (const fs::path& part : relative) {
        const std::wstring& name = part.native();
        if (name.empty() || name == L"." || name == L"\\" || name == L"/") continue;
        if (name == L"..") return base::unexpected(RemoveError{root / relative, "the path leaves its folder"});
        parts.push_back(part);
    }
    // Each folder on the way is looked at as itself: the listing of its parent tells a link or a
    // junction for what it is. The last one is remove_tree's to judge.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        current /= parts[i];
        WIN32_FIND_DATAW self{};
        HANDLE search = FindFirstFileExW(current.c_str(), FindExInfoBasic, &self, FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return {};
            return error_at(current, e);
        }
        FindClose(search);
        if (self.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return base::unexpected(RemoveError{current, "a folder on the way is a symbolic link"});
        if (!(self.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    }
    return remove_tree(parts.empty() ? root : current / parts.back());
}

}  // namespace platform
