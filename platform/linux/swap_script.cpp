// The swap script on Linux: "/bin/sh" named by its full path runs the script file, in a session of
// its own, as the grandchild of a short-lived child, so that it is nobody's zombie and the
// launcher's end (or its terminal's) does not take it along. The script waits on a lock that this
// process takes before it starts the script and keeps until it ends; a process id could be reused.
#include "platform/swap_script.hpp"

#include "platform/linux/write_all.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string system_text(int code) { return std::strerror(code); }

// The lock stays with the process for the rest of its life: its descriptor is never closed and is
// not handed to any child (the script must not hold it).
base::Result<void, std::string> hold_swap_lock(const fs::path& folder) {
    static std::mutex guard;
    static int held = -1;
    const std::lock_guard lock(guard);
    if (held >= 0) return {};
    const fs::path file = folder / kSwapLockName;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return base::unexpected(system_text(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return base::unexpected(error == EWOULDBLOCK ? std::string("the swap lock is held by another process")
                                                     : system_text(error));
    }
    held = fd;
    return {};
}

bool swap_variable(const char* entry) {
    static constexpr const char* names[] = {"TOVIK_SWAP_DIR=",     "TOVIK_SWAP_STAGING=", "TOVIK_SWAP_INSTALL=",
                                            "TOVIK_SWAP_EXE=",     "TOVIK_SWAP_FAILED=",
                                            "NoDefaultCurrentDirectoryInExePath="};
    for (const char* name : names)
        if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
    return false;
}

// Writes the whole errno value into the pipe; used between fork and exec only.
void report_errno(int fd, int error) {
    (void)detail::write_all(fd, reinterpret_cast<const char*>(&error), sizeof error);
}

}  // namespace

std::string_view swap_script_name() { return "swap.sh"; }

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

base::Result<void, std::string> write_swap_script(const fs::path& folder, std::string_view text) {
    const fs::path file = folder / swap_script_name();
    // The script runs as this user: a folder someone else may change could have it swapped for
    // theirs between the write and the start.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return base::unexpected(system_text(errno));
    if (S_ISLNK(st.st_mode)) return base::unexpected(std::string("the folder is a symbolic link"));
    if (st.st_uid != ::geteuid()) return base::unexpected(std::string("the folder belongs to another user"));
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return base::unexpected(std::string("the folder may be changed by other users"));
    // Never an earlier file opened for truncation: a second name of another file planted here
    // would have that file's bytes replaced. A plain file of ours goes first; a link, a hard link
    // or anything else at the name is refused.
    if (::lstat(file.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return base::unexpected(std::string("the swap script's name is a symbolic link"));
        if (!S_ISREG(st.st_mode)) return base::unexpected(std::string("the swap script's name is not a regular file"));
        if (st.st_nlink > 1)
            return base::unexpected(std::string("the swap script's name has other links (a hard link)"));
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) return base::unexpected(system_text(errno));
    } else if (errno != ENOENT) {
        return base::unexpected(system_text(errno));
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) return base::unexpected(system_text(errno));
    // The umask may have narrowed the mode; the script must run.
    if (::fchmod(fd, 0700) != 0) {
        const int error = errno;
        ::close(fd);
        return base::unexpected(system_text(error));
    }
    if (!detail::write_all(fd, text.data(), text.size())) {
        const int error = errno;
        ::close(fd);
        return base::unexpected(system_text(error));
    }
    if (::close(fd) != 0) return base::unexpected(system_text(errno));
    return {};
}

base::Result<void, std::string> spawn_swap_script(const SwapScriptPaths& paths, std::uint32_t /*flags*/) {
    if (auto locked = hold_swap_lock(paths.folder); !locked) return locked;

    // Everything the children use is made before the fork: after it only system calls follow.
    const std::string script = (paths.folder / swap_script_name()).string();
    const std::string folder = paths.folder.string();
    std::vector<std::string> added = {
        "TOVIK_SWAP_DIR=" + folder,
        "TOVIK_SWAP_STAGING=" + paths.staging.string(),
        "TOVIK_SWAP_INSTALL=" + paths.install.string(),
        "TOVIK_SWAP_EXE=" + paths.exe.string(),
        "TOVIK_SWAP_FAILED=" + paths.failed.string(),
    };
    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e)
        if (!swap_variable(*e)) env.push_back(*e);
    for (auto& entry : added) env.push_back(entry.data());
    env.push_back(nullptr);
    const char* shell = "/bin/sh";
    char* argv[] = {const_cast<char*>(shell), const_cast<char*>(script.c_str()), nullptr};

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return base::unexpected(system_text(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return base::unexpected(system_text(error));
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        if (::setsid() < 0) {
            report_errno(pipe_fds[1], errno);
            ::_exit(1);
        }
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            report_errno(pipe_fds[1], errno);
            ::_exit(1);
        }
        if (grandchild == 0) {
            if (::chdir(folder.c_str()) != 0) {
                report_errno(pipe_fds[1], errno);
                ::_exit(127);
            }
            ::execve(shell, argv, env.data());
            report_errno(pipe_fds[1], errno);
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe reads empty once the script has started (exec closed it) or has failed to.
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(pipe_fds[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(pipe_fds[0]);
    if (got == static_cast<ssize_t>(sizeof error)) return base::unexpected(system_text(error));
    return {};
}

}  // namespace platform
