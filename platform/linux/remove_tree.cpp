#include "platform/remove_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace fs = std::filesystem;
namespace {

base::Unexpected<RemoveError> error_at(const fs::path& p, int err) {
    return base::unexpected(RemoveError{p, std::strerror(err)});
}

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

// Whether the entry `name` of the folder `dir_fd` is where something is mounted. A bind mount of
// a folder of the same file system keeps its device number, so only the kernel's own mark on a
// mount's root tells it apart; the device number is the fallback for kernels without that mark.
bool is_mount_point(int dir_fd, const char* name, dev_t parent_dev, const struct stat& st) {
    struct statx stx {};
    if (::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &stx) == 0 &&
        (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    return st.st_dev != parent_dev;
}

[[nodiscard]] base::Result<std::vector<std::string>, RemoveError> entry_names(int dir_fd, const fs::path& where) {
    std::vector<std::string> names;
    int list_fd = ::dup(dir_fd);
    if (list_fd < 0) return error_at(where, errno);
    DIR* d = ::fdopendir(list_fd);
    if (!d) {
        auto error = error_at(where, errno);
        ::close(list_fd);
        return error;
    }
    // The copy shares its reading position with `dir_fd`, which an earlier listing may have
    // left at the end.
    ::rewinddir(d);
    errno = 0;
    while (dirent* ent = ::readdir(d)) {
        std::string n = ent->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    if (errno) {
        auto error = error_at(where, errno);
        ::closedir(d);
        return error;
    }
    ::closedir(d);
    return names;
}

// Looks through the whole tree for a mount before anything is deleted: finding one half-way
// through the removal would leave the tree half gone.
[[nodiscard]] RemoveStatus find_mount_inside(int dir_fd, const fs::path& where, dev_t dev) {
    const auto listed = entry_names(dir_fd, where);
    if (!listed) return base::unexpected(listed.error());
    const auto& names = *listed;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return error_at(where / name, errno);
        }
        if (!S_ISDIR(st.st_mode)) continue;
        if (is_mount_point(dir_fd, name.c_str(), dev, st))
            return base::unexpected(RemoveError{where / name, "another file system is mounted here"});
        int child = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) return error_at(where / name, errno);
        auto step = find_mount_inside(child, where / name, dev);
        ::close(child);
        if (!step) return step;
    }
    return {};
}

// Empties the folder open as `dir_fd` (a folder on device `dev`), entry by entry, through the
// descriptor, so a link swapped in between two steps still cannot redirect us.
[[nodiscard]] RemoveStatus empty_folder(int dir_fd, const fs::path& where, dev_t dev) {
    const auto listed = entry_names(dir_fd, where);
    if (!listed) return base::unexpected(listed.error());
    const auto& names = *listed;

    for (const std::string& name : names) {
        const fs::path path = where / name;
        struct stat st {};
        if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return error_at(path, errno);
        }
        if (S_ISDIR(st.st_mode)) {
            // Checked again: a mount made after the search must not be entered either.
            if (is_mount_point(dir_fd, name.c_str(), dev, st))
                return base::unexpected(RemoveError{path, "another file system is mounted here"});
            int child = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) return error_at(path, errno);
            auto step = empty_folder(child, path, dev);
            ::close(child);
            if (!step) return step;
            if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return error_at(path, errno);
        } else if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            return error_at(path, errno);
        }
    }
    return {};
}

// Removes the folder `name` of the open folder `parent` with everything inside.
[[nodiscard]] RemoveStatus remove_child_tree(int parent, const std::string& name, const fs::path& path) {
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return error_at(path, errno);
    }
    if (S_ISLNK(st.st_mode)) return base::unexpected(RemoveError{path, "the folder is a symbolic link"});
    if (!S_ISDIR(st.st_mode)) return base::unexpected(RemoveError{path, "not a folder"});
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return error_at(path, errno);
    auto step = find_mount_inside(fd, path, st.st_dev);
    if (step) step = empty_folder(fd, path, st.st_dev);
    ::close(fd);
    if (!step) return step;
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return error_at(path, errno);
    return {};
}

}  // namespace

RemoveStatus remove_tree_below(const fs::path& root, const fs::path& relative) {
    std::vector<std::string> parts;
    for (const fs::path& part : relative) {
        const std::string& name = part.native();
        if (name.empty() || name == "." || name == "/") continue;
        if (name == "..") return base::unexpected(RemoveError{root / relative, "the path leaves its folder"});
        parts.push_back(name);
    }
    if (parts.empty()) return remove_tree(root);
    int current = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current < 0) return errno == ENOENT ? RemoveStatus() : error_at(root, errno);
    fs::path where = root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        where /= parts[i];
        const int next = ::openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        ::close(current);
        if (next < 0) {
            if (err == ENOENT) return {};
            // A link on the way shows as ELOOP or ENOTDIR depending on the kernel.
            if (err == ELOOP || err == ENOTDIR)
                return base::unexpected(RemoveError{where, "a folder on the way is a symbolic link"});
            return error_at(where, err);
        }
        current = next;
    }
    auto removed = remove_child_tree(current, parts.back(), where / parts.back());
    ::close(current);
    return removed;
}

RemoveStatus remove_tree(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return error_at(folder, errno);
    }
    if (S_ISLNK(st.st_mode)) return base::unexpected(RemoveError{folder, "the folder is a symbolic link"});
    if (!S_ISDIR(st.st_mode)) return base::unexpected(RemoveError{folder, "not a folder"});
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return error_at(folder, errno);
    auto step = find_mount_inside(fd, folder, st.st_dev);
    if (step) step = empty_folder(fd, folder, st.st_dev);
    ::close(fd);
    if (!step) return step;
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) return error_at(folder, errno);
    return {};
}

}  // namespace platform
