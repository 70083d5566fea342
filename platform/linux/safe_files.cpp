// Every step goes through a descriptor of the folder before it with O_NOFOLLOW, so a link planted
// anywhere below the root (or swapped in between two steps) makes the step fail rather than
// redirect the write.
#include "platform/safe_files.hpp"

#include "platform/linux/write_all.hpp"
#include "platform/linux/fd.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {
namespace fs = std::filesystem;
namespace {

base::Unexpected<SafeFileError> system_error(int err) {
    if (err == ELOOP) return base::unexpected(SafeFileError{"is a symbolic link"});
    return base::unexpected(SafeFileError{std::system_category().message(err), err == ENOENT});
}

base::Unexpected<SafeFileError> refused(std::string why) { return base::unexpected(SafeFileError{std::move(why)}); }

using detail::Fd;

// Opens the folder `name` of `parent` as itself. O_NOFOLLOW alone lets a link to a folder through
// as ENOTDIR or ELOOP depending on the kernel; both are refusals here.
base::Result<Fd, SafeFileError> open_child_folder(int parent, const std::string& name) {
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return Fd(fd);
    const int err = errno;
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return system_error(ELOOP);
    return system_error(err);
}

// The open folder is ours to keep files in: the current user's, and nobody else may add, remove or
// rename entries in it (which would let them swap a file between two of our steps).
SafeFileStatus check_own_folder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return system_error(errno);
    if (st.st_uid != ::geteuid()) return refused("the folder belongs to another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return refused("the folder may be changed by other users");
    return {};
}

// The folder `folder` opened as itself: a link at its last step is refused.
base::Result<Fd, SafeFileError> open_folder_itself(const fs::path& folder) {
    const fs::path path = folder.empty() ? fs::path(".") : folder;
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        const int err = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return refused("the folder is a symbolic link");
        return system_error(err);
    }
    return fd;
}

// The folder `folder` opened as itself and checked to be ours.
base::Result<Fd, SafeFileError> open_own_folder(const fs::path& folder) {
    auto fd = open_folder_itself(folder);
    if (!fd) return fd;
    if (auto ours = check_own_folder(fd->get()); !ours) return base::unexpected(std::move(ours).error());
    return fd;
}

// Walks `relative` below `root`, creating missing folders when asked.
base::Result<Fd, SafeFileError> open_folder_below(const fs::path& root, const fs::path& relative, bool create) {
    auto opened = open_own_folder(root);
    if (!opened) return base::unexpected(std::move(opened).error());
    Fd current = std::move(*opened);
    for (const fs::path& part : relative) {
        const std::string name = part.native();
        if (name.empty() || name == "." || name == "/") continue;
        if (name == "..") return base::unexpected(SafeFileError{"path leaves its folder"});
        // 0755 whatever the umask: a folder others could write in would be refused on the next step.
        if (create && ::mkdirat(current.get(), name.c_str(), 0755) != 0 && errno != EEXIST) return system_error(errno);
        auto next = open_child_folder(current.get(), name);
        if (!next) return base::unexpected(std::move(next).error());
        current = std::move(*next);
    }
    return current;
}

// Makes room for a new file at `name`: a plain file of its own is removed, anything that could
// take a write elsewhere (a link, a second name of another file, a FIFO or device) is refused.
// `busy` tells a plain file that cannot be removed because something is mounted over it.
SafeFileStatus clear_name(int folder, const std::string& name, bool& busy) {
    busy = false;
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return system_error(errno);
    }
    if (S_ISLNK(st.st_mode)) return refused("is a symbolic link");
    if (S_ISDIR(st.st_mode)) return refused("is a folder");
    if (!S_ISREG(st.st_mode)) return refused("not a regular file");
    if (st.st_nlink > 1) return refused("the file has other links (a hard link)");
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
        busy = errno == EBUSY;
        return system_error(errno);
    }
    return {};
}

// A plain file with something mounted over it cannot be replaced; only root can mount one there,
// so it is emptied in place, once the open file shows it is still a plain file with one name.
base::Result<Fd, SafeFileError> empty_in_place(int folder, const std::string& name) {
    Fd fd(::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return system_error(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return system_error(errno);
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return refused("not a regular file");
    if (::ftruncate(fd.get(), 0) != 0) return system_error(errno);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return system_error(errno);
    return fd;
}

// The last part of `file` as a name inside its folder; none for ".", ".." or an empty name.
std::optional<std::string> file_name_of(const fs::path& file) {
    std::string name = file.filename().native();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

std::atomic<unsigned> temp_counter{0};

}  // namespace

struct OutputFile::Impl {
    Fd fd;
};

OutputFile::OutputFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

SafeFileStatus OutputFile::write(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(impl_->fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

SafeFileStatus OutputFile::close() {
    const int fd = impl_->fd.release();
    if (fd >= 0 && ::close(fd) != 0) return system_error(errno);
    return {};
}

SafeFileStatus create_folders_below(const fs::path& root, const fs::path& relative) {
    auto folder = open_folder_below(root, relative, true);
    if (!folder) return base::unexpected(std::move(folder).error());
    return {};
}

base::Result<OutputFile, SafeFileError> create_file_below(const fs::path& root, const fs::path& relative,
                                                          bool executable) {
    const auto name = file_name_of(relative);
    if (!name) return system_error(EISDIR);
    auto folder = open_folder_below(root, relative.parent_path(), false);
    if (!folder) return base::unexpected(std::move(folder).error());
    bool busy = false;
    Fd fd;
    if (auto cleared = clear_name(folder->get(), *name, busy); !cleared) {
        if (!busy) return base::unexpected(std::move(cleared).error());
        auto emptied = empty_in_place(folder->get(), *name);
        if (!emptied) return base::unexpected(std::move(emptied).error());
        fd = std::move(*emptied);
    } else {
        // O_EXCL: whatever was planted at the name since it was cleared makes the creation fail.
        fd = Fd(::openat(folder->get(), name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.get() < 0) return system_error(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return system_error(errno);
    if (executable) {
        // Whoever may read the program may run it, as a fresh file's read bits follow the umask.
        const mode_t mode = (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2);
        if (::fchmod(fd.get(), mode) != 0) return system_error(errno);
    }
    auto impl = std::make_unique<OutputFile::Impl>();
    impl->fd = std::move(fd);
    return OutputFile(std::move(impl));
}

SafeFileStatus remove_file_below(const fs::path& root, const fs::path& relative) {
    const auto name = file_name_of(relative);
    if (!name) return system_error(EISDIR);
    auto folder = open_folder_below(root, relative.parent_path(), false);
    if (!folder) return folder.error().missing ? SafeFileStatus() : base::unexpected(std::move(folder).error());
    if (::unlinkat(folder->get(), name->c_str(), 0) != 0 && errno != ENOENT) return system_error(errno);
    return {};
}

SafeFileStatus create_own_folder(const fs::path& folder) {
    fs::path prefix;
    for (const fs::path& part : folder) {
        prefix /= part;
        if (part == prefix.root_path() || part.empty()) continue;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return system_error(errno);
    }
    auto fd = open_folder_itself(folder);
    if (!fd) return base::unexpected(std::move(fd).error());
    // A folder of ours that others may write in (an older umask, a file system mounted there) is
    // closed to them before anything goes into it; one of another user's is refused.
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return system_error(errno);
    if (st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
        ::fchmod(fd->get(), st.st_mode & 07755 & ~static_cast<mode_t>(S_ISVTX)) != 0)
        return system_error(errno);
    return check_own_folder(fd->get());
}

base::Result<std::string, SafeFileError> read_own_file(const fs::path& file, std::uint64_t max_size) {
    const auto name = file_name_of(file);
    if (!name) return system_error(EISDIR);
    auto folder = open_own_folder(file.parent_path());
    if (!folder) return base::unexpected(std::move(folder).error());
    // O_NONBLOCK: a FIFO at the name opens at once instead of waiting for a writer, and is then
    // refused by its type.
    Fd in(::openat(folder->get(), name->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) return system_error(errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return system_error(errno);
    if (S_ISDIR(st.st_mode)) return base::unexpected(SafeFileError{"is a folder", false, true});
    if (!S_ISREG(st.st_mode)) return refused("not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > max_size) return refused("the file is larger than it may be");

    // The buffer starts at the size the file has now, plus one byte that shows a file grown since;
    // it grows with such a file, up to one byte past the cap.
    const std::uint64_t limit = max_size == std::numeric_limits<std::uint64_t>::max() ? max_size : max_size + 1;
    const auto now = static_cast<std::uint64_t>(st.st_size);
    std::string text(static_cast<std::size_t>(std::min(now, max_size) + 1), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (text.size() >= limit) break;
            text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, std::uint64_t{text.size()} * 2)));
        }
        const ssize_t r = ::read(in.get(), text.data() + used, text.size() - used);
        if (r < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        if (r == 0) break;
        used += static_cast<std::size_t>(r);
    }
    if (used > max_size) return refused("the file is larger than it may be");
    text.resize(used);
    return text;
}

SafeFileStatus replace_own_file(const fs::path& file, std::string_view bytes) {
    const auto name = file_name_of(file);
    if (!name) return system_error(EISDIR);
    auto folder = open_own_folder(file.parent_path());
    if (!folder) return base::unexpected(std::move(folder).error());
    const int dir = folder->get();

    Fd out;
    std::string temp;
    for (int attempt = 0; attempt < 100 && out.get() < 0; ++attempt) {
        temp = "." + *name + "." + std::to_string(::getpid()) + "-" + std::to_string(temp_counter.fetch_add(1)) + ".tmp";
        out = Fd(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.get() < 0 && errno != EEXIST) return system_error(errno);
    }
    if (out.get() < 0) return system_error(EEXIST);
    auto discard = [&](int err) {
        out.reset();
        ::unlinkat(dir, temp.c_str(), 0);
        return system_error(err);
    };
    if (!detail::write_all(out.get(), bytes.data(), bytes.size())) return discard(errno);
    if (::fsync(out.get()) != 0) return discard(errno);
    if (::close(out.release()) != 0) return discard(errno);
    // rename replaces whatever stands at the name, a link included, without following it.
    if (::renameat(dir, temp.c_str(), dir, name->c_str()) != 0) return discard(errno);
    ::fsync(dir);
    return {};
}

SafeFileStatus remove_own_file(const fs::path& file) {
    const auto name = file_name_of(file);
    if (!name) return system_error(EISDIR);
    auto folder = open_own_folder(file.parent_path());
    if (!folder) return folder.error().missing ? SafeFileStatus() : base::unexpected(std::move(folder).error());
    if (::unlinkat(folder->get(), name->c_str(), 0) != 0 && errno != ENOENT) return system_error(errno);
    return {};
}

SafeFileStatus remove_own_files_named(const fs::path& folder, std::string_view prefix) {
    auto opened = open_own_folder(folder);
    if (!opened) return opened.error().missing ? SafeFileStatus() : base::unexpected(std::move(opened).error());
    const int listing_fd = ::dup(opened->get());
    if (listing_fd < 0) return system_error(errno);
    DIR* listing = ::fdopendir(listing_fd);
    if (!listing) {
        const int err = errno;
        ::close(listing_fd);
        return system_error(err);
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name.starts_with(prefix)) names.push_back(std::move(name));
    }
    const int listing_error = errno;
    ::closedir(listing);
    if (listing_error != 0) return system_error(listing_error);

    SafeFileStatus first;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(opened->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
        // A link goes as a link; what it points to is never reached.
        if (::unlinkat(opened->get(), name.c_str(), 0) != 0 && errno != ENOENT && first) first = system_error(errno);
    }
    return first;
}

}  // namespace platform
