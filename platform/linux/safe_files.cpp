// Every step goes through a descriptor of the folder before it with O_NOFOLLOW, so a link planted
// anywhere below the root (or swapped in between two steps) makes the step fail rather than
// redirect the write.
#include "platform/safe_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace platform {
namespace fs = std::filesystem;
namespace {

base::Unexpected<SafeFileError> system_error(int err) {
    if (err == ELOOP) return base::unexpected(SafeFileError{"is a symbolic link"});
    return base::unexpected(SafeFileError{std::system_category().message(err)});
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Opens the folder `name` of `parent` as itself. O_NOFOLLOW alone lets a link to a folder through
// as ENOTDIR or ELOOP depending on the kernel; both are refusals here.
base::Result<Descriptor, SafeFileError> open_child_folder(int parent, const std::string& name) {
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return Descriptor(fd);
    const int err = errno;
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return system_error(ELOOP);
    return system_error(err);
}

// Walks `relative` below `root`, creating missing folders when asked.
base::Result<Descriptor, SafeFileError> open_folder_below(const fs::path& root, const fs::path& relative, bool create) {
    Descriptor current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.get() < 0) return system_error(errno);
    for (const fs::path& part : relative) {
        const std::string name = part.native();
        if (name.empty() || name == "." || name == "/") continue;
        if (name == "..") return base::unexpected(SafeFileError{"path leaves its folder"});
        if (create && ::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return system_error(errno);
        auto next = open_child_folder(current.get(), name);
        if (!next) return base::unexpected(std::move(next).error());
        current = std::move(*next);
    }
    return current;
}

}  // namespace

struct OutputFile::Impl {
    Descriptor fd;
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
    const std::string name = relative.filename().native();
    if (name.empty() || name == "." || name == "..") return system_error(EISDIR);
    auto folder = open_folder_below(root, relative.parent_path(), false);
    if (!folder) return base::unexpected(std::move(folder).error());
    // O_NONBLOCK keeps a planted FIFO from holding the open until someone reads it.
    Descriptor fd(::openat(folder->get(), name.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    if (fd.get() < 0) return system_error(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return system_error(errno);
    if (!S_ISREG(st.st_mode)) return base::unexpected(SafeFileError{"not a regular file"});
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return system_error(errno);
    if (executable) {
        // Whoever may read the program may run it, as a fresh file's read bits follow the umask.
        const mode_t mode = (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2);
        if (::fchmod(fd.get(), mode) != 0) return system_error(errno);
    }
    auto impl = std::make_unique<OutputFile::Impl>();
    impl->fd = std::move(fd);
    return OutputFile(std::move(impl));
}

}  // namespace platform
