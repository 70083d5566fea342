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

RemoveError error_at(const fs::path& p, int err) { return {p, std::strerror(err)}; }

// Empties the folder open as `dir_fd` (a folder on device `dev`), entry by entry, through the
// descriptor, so a link swapped in between two steps still cannot redirect us.
std::optional<RemoveError> empty_folder(int dir_fd, const fs::path& where, dev_t dev) {
    int list_fd = ::dup(dir_fd);
    if (list_fd < 0) return error_at(where, errno);
    DIR* d = ::fdopendir(list_fd);
    if (!d) {
        int e = errno;
        ::close(list_fd);
        return error_at(where, e);
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* ent = ::readdir(d)) {
        std::string n = ent->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    int read_err = errno;
    ::closedir(d);
    if (read_err) return error_at(where, read_err);

    for (const std::string& name : names) {
        const fs::path path = where / name;
        struct stat st {};
        if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return error_at(path, errno);
        }
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != dev) return RemoveError{path, "another file system is mounted here"};
            int child = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) return error_at(path, errno);
            auto err = empty_folder(child, path, dev);
            ::close(child);
            if (err) return err;
            if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return error_at(path, errno);
        } else if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            return error_at(path, errno);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<RemoveError> remove_tree(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return error_at(folder, errno);
    }
    if (S_ISLNK(st.st_mode)) return RemoveError{folder, "the folder is a symbolic link"};
    if (!S_ISDIR(st.st_mode)) return RemoveError{folder, "not a folder"};
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return error_at(folder, errno);
    auto err = empty_folder(fd, folder, st.st_dev);
    ::close(fd);
    if (err) return err;
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) return error_at(folder, errno);
    return std::nullopt;
}

}  // namespace platform
