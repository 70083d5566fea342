#include "platform/private_file.hpp"

#include "platform/known_folders.hpp"
#include "platform/linux/fd.hpp"
#include "platform/linux/write_all.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

base::Unexpected<FileError> errno_error(std::string what) {
    return base::unexpected(FileError{errno, std::move(what)});
}

using detail::Fd;

// The folder of a private file, opened without following a link, and only when it is the
// current user's own and nobody else may write in it: otherwise another user could have placed
// the file there, or could swap it between our checks.
[[nodiscard]] FileResult<Fd> open_private_folder(const std::filesystem::path& file) {
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return errno_error(fmt::format("open folder {}", folder.string()));
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0) return errno_error(fmt::format("examine {}", folder.string()));
    if (st.st_uid != ::geteuid())
        return base::unexpected(FileError{EPERM, fmt::format("folder {} belongs to another user", folder.string())});
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return base::unexpected(FileError{EPERM, fmt::format("folder {} is writable by others", folder.string())});
    return dir;
}

using detail::write_all;

// Overwrites `length` bytes from the start of the open file with zeros and flushes them.
[[nodiscard]] bool overwrite_with_zeros(int fd, off_t length) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    static const std::array<char, 4096> zeros{};
    auto left = static_cast<std::size_t>(length);
    while (left > 0) {
        const std::size_t n = std::min(left, zeros.size());
        if (!write_all(fd, zeros.data(), n)) return false;
        left -= n;
    }
    return ::fsync(fd) == 0;
}

std::atomic<unsigned> temp_counter{0};

}  // namespace

std::string FileError::text() const { return fmt::format("{}: {}", what, std::strerror(code)); }

AppDataDirs user_app_data_dirs() { return {roaming_app_data_dir(), local_app_data_dir()}; }

FileStatus create_private_dirs(const std::filesystem::path& dir) {
    std::filesystem::path prefix;
    for (const auto& part : dir) {
        prefix /= part;
        if (part == prefix.root_path() || part.empty()) continue;
        if (::mkdir(prefix.c_str(), 0700) == 0) {
            // The umask may only have narrowed it; make it exactly owner-only.
            if (::chmod(prefix.c_str(), 0700) != 0) return errno_error(fmt::format("chmod {}", prefix.string()));
        } else if (errno != EEXIST) {
            return errno_error(fmt::format("create {}", prefix.string()));
        }
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return errno_error(fmt::format("examine {}", dir.string()));
    if (S_ISLNK(st.st_mode))
        return base::unexpected(FileError{ELOOP, fmt::format("folder {} is a symbolic link", dir.string())});
    if (!S_ISDIR(st.st_mode)) return base::unexpected(FileError{ENOTDIR, fmt::format("examine {}", dir.string())});
    if (st.st_uid != ::geteuid())
        return base::unexpected(FileError{EPERM, fmt::format("folder {} belongs to another user", dir.string())});
    // The files' reader refuses a folder others may write in, so a file written into it would be
    // lost at the next start: a folder of ours is closed to them first.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        Fd held(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!held) return errno_error(fmt::format("open folder {}", dir.string()));
        if (::fchmod(held.get(), st.st_mode & 0755) != 0) return errno_error(fmt::format("chmod {}", dir.string()));
    }
    return {};
}

FileStatus create_game_folder(const std::filesystem::path& dir) {
    std::filesystem::path prefix;
    for (const auto& part : dir) {
        prefix /= part;
        if (part == prefix.root_path() || part.empty()) continue;
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return errno_error(fmt::format("create {}", prefix.string()));
        struct stat st {};
        if (::lstat(prefix.c_str(), &st) != 0) return errno_error(fmt::format("examine {}", prefix.string()));
        if (S_ISLNK(st.st_mode))
            return base::unexpected(FileError{ELOOP, fmt::format("folder {} is a symbolic link", prefix.string())});
        if (!S_ISDIR(st.st_mode))
            return base::unexpected(FileError{ENOTDIR, fmt::format("examine {}", prefix.string())});
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return errno_error(fmt::format("examine {}", dir.string()));
    if (st.st_uid != ::geteuid())
        return base::unexpected(FileError{EPERM, fmt::format("folder {} belongs to another user", dir.string())});
    // Nobody but the owner writes into it, whatever the umask left.
    if ((st.st_mode & 022) != 0 && ::chmod(dir.c_str(), st.st_mode & 07755) != 0)
        return errno_error(fmt::format("chmod {}", dir.string()));
    return {};
}

FileStatus write_private_file(const std::filesystem::path& file, std::string_view text) {
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const std::string name = file.filename().string();
    if (name.empty() || name == "." || name == "..")
        return base::unexpected(FileError{EINVAL, fmt::format("file name of {}", file.string())});

    // The reader's own rule: a file written where it would be refused is a session lost at the
    // next start.
    auto opened = open_private_folder(file);
    if (!opened) return base::unexpected(opened.error());
    Fd dir = std::move(*opened);

    // A new name with O_EXCL: nothing planted under it can be followed or reused, and the mode is
    // owner-only before the first byte is written.
    Fd out;
    std::string temp;
    for (int attempt = 0; attempt < 100 && !out; ++attempt) {
        temp = fmt::format(".{}.{}-{}.tmp", name, ::getpid(), temp_counter.fetch_add(1));
        out = Fd(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out && errno != EEXIST) return errno_error(fmt::format("create {}", (folder / temp).string()));
    }
    if (!out) return base::unexpected(FileError{EEXIST, fmt::format("create a temporary file in {}", folder.string())});

    auto discard_temp = [&](base::Unexpected<FileError> error) {
        // What was written may already hold the secret.
        struct stat st {};
        // The temporary name is unlinked next whatever the wipe gave; the caller gets the first error.
        if (::fstat(out.get(), &st) == 0) (void)overwrite_with_zeros(out.get(), st.st_size);
        out.reset();
        ::unlinkat(dir.get(), temp.c_str(), 0);
        return error;
    };
    if (::fchmod(out.get(), 0600) != 0) return discard_temp(errno_error("set the file mode"));
    if (!write_all(out.get(), text.data(), text.size()))
        return discard_temp(errno_error(fmt::format("write {}", file.string())));
    if (::fsync(out.get()) != 0) return discard_temp(errno_error(fmt::format("flush {}", file.string())));

    // Hold the file being replaced, so its old bytes can be wiped once the new file is in place.
    Fd old(::openat(dir.get(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (old) {
        struct stat ost {};
        if (::fstat(old.get(), &ost) != 0 || !S_ISREG(ost.st_mode)) old.reset();
    }

    // rename replaces whatever stands under the name, a symbolic link included, without following it.
    if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0)
        return discard_temp(errno_error(fmt::format("rename into {}", file.string())));
    out.reset();

    if (old) {
        struct stat ost {};
        // Only an inode that has no other name left is ours to wipe.
        // The new file is already in place, so a failed wipe of the old bytes cannot undo the write.
        if (::fstat(old.get(), &ost) == 0 && ost.st_nlink == 0) (void)overwrite_with_zeros(old.get(), ost.st_size);
    }
    ::fsync(dir.get());
    return {};
}

FileResult<base::SecretString> read_private_file(const std::filesystem::path& file) {
    auto dir = open_private_folder(file);
    if (!dir) return base::unexpected(dir.error());
    const std::string name = file.filename().string();
    Fd in(::openat(dir.value().get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in) return errno_error(fmt::format("open {}", file.string()));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return errno_error(fmt::format("examine {}", file.string()));
    if (!S_ISREG(st.st_mode))
        return base::unexpected(FileError{EINVAL, fmt::format("{} is not a regular file", file.string())});
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxPrivateFileSize)
        return base::unexpected(
            FileError{EFBIG, fmt::format("{} is larger than {} bytes", file.string(), kMaxPrivateFileSize)});

    base::SecretString text;
    auto& s = text.storage();
    // Sized up front so that the buffer is not copied while it grows; one byte past the cap shows
    // a file that grew since it was examined.
    s.resize(kMaxPrivateFileSize + 1);
    std::size_t used = 0;
    while (used < s.size()) {
        const ssize_t r = ::read(in.get(), s.data() + used, s.size() - used);
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno_error(fmt::format("read {}", file.string()));
        }
        if (r == 0) break;
        used += static_cast<std::size_t>(r);
    }
    if (used > kMaxPrivateFileSize)
        return base::unexpected(
            FileError{EFBIG, fmt::format("{} is larger than {} bytes", file.string(), kMaxPrivateFileSize)});
    s.resize(used);
    return text;
}

FileResult<Deletion> zero_and_delete_file(const std::filesystem::path& file) {
    auto dir = open_private_folder(file);
    if (!dir) {
        if (dir.error().code == ENOENT) return Deletion::nothing_there;
        return base::unexpected(dir.error());
    }
    const std::string name = file.filename().string();
    struct stat first {};
    if (::fstatat(dir.value().get(), name.c_str(), &first, AT_SYMLINK_NOFOLLOW) != 0)
        return Deletion::nothing_there;

    if (S_ISREG(first.st_mode)) {
        // No O_TRUNC: truncating first would free the old blocks with the secret still on them.
        Fd fd(::openat(dir.value().get(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat second {};
        if (fd && ::fstat(fd.get(), &second) == 0 && second.st_ino == first.st_ino && second.st_dev == first.st_dev)
            (void)overwrite_with_zeros(fd.get(), second.st_size);  // errors ignored: the delete still goes ahead
    }
    if (::unlinkat(dir.value().get(), name.c_str(), 0) != 0) return errno_error(fmt::format("delete {}", file.string()));
    return Deletion::deleted;
}

}  // namespace platform
