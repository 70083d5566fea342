#include "platform/process_list.hpp"

#include "platform/linux/fd.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

using detail::Fd;

std::optional<std::uint32_t> pid_of(std::string_view name) {
    std::uint32_t pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc{} || end != name.data() + name.size() || pid == 0) return std::nullopt;
    return pid;
}

// "<pid>" and "<pid>/exe", built on the stack and taken relative to the open /proc: a listing asks
// for them for every process of the system.
struct ProcPaths {
    int proc = -1;
    std::uint32_t pid = 0;
    char dir[16]{};
    char exe[20]{};

    ProcPaths(int proc_fd, std::uint32_t process) : proc(proc_fd), pid(process) {
        // Ten digits at most: the buffers hold them with room to spare.
        char* end = std::to_chars(dir, dir + sizeof dir - 1, process).ptr;
        *end = '\0';
        const auto length = static_cast<std::size_t>(end - dir);
        std::memcpy(exe, dir, length);
        std::memcpy(exe + length, "/exe", sizeof "/exe");
    }
};

bool owned_by_us(const ProcPaths& paths) {
    struct stat st {};
    return fstatat(paths.proc, paths.dir, &st, 0) == 0 && st.st_uid == getuid();
}

// The text of a process's "exe" link, read into a buffer kept from one process to the next, so a
// listing of every process allocates only for a text longer than any before it.
class ExeLink {
public:
    // False for another user's process, a kernel thread, a process gone, or a text that is no path.
    bool read(const ProcPaths& paths) {
        length_ = 0;
        for (;;) {
            // One byte stays free for the terminating zero that stat() needs.
            const ssize_t n = readlinkat(paths.proc, paths.exe, text_.data(), text_.size() - 1);
            if (n < 0) return false;
            if (static_cast<std::size_t>(n) < text_.size() - 1) {
                length_ = static_cast<std::size_t>(n);
                text_[length_] = '\0';
                break;
            }
            if (text_.size() >= 65536) return false;
            text_.resize(text_.size() * 2);
        }
        return length_ > 0 && text_.front() == '/';
    }

    std::string_view text() const { return {text_.data(), length_}; }
    std::string_view file_name() const { return text().substr(text().rfind('/') + 1); }

    // The text alone is not enough: once the file is deleted or replaced the kernel keeps the old
    // text (with " (deleted)" after it), so it counts only when the file it names is the very file
    // the process runs.
    bool names_running_image(const ProcPaths& paths) const {
        struct stat image {};
        struct stat named {};
        if (fstatat(paths.proc, paths.exe, &image, 0) != 0 || stat(text_.c_str(), &named) != 0) return false;
        return image.st_dev == named.st_dev && image.st_ino == named.st_ino;
    }

private:
    std::string text_ = std::string(256, '\0');
    std::size_t length_ = 0;
};

// Calls fn(paths) for every process id under /proc; false when /proc cannot be read.
template <class F>
bool for_each_pid(F&& fn) {
    std::unique_ptr<DIR, DirCloser> dir(opendir("/proc"));
    if (!dir) return false;
    const int proc = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        if (auto pid = pid_of(entry->d_name)) fn(ProcPaths(proc, *pid));
    }
    return true;
}

// A handle on the process itself, so that a signal sent after the checks cannot reach another
// process that took over the number in between; -1 where the kernel gives none (the signal then
// goes by number).
int open_process(std::uint32_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

bool kill_process(std::uint32_t pid, const Fd& handle) {
#ifdef SYS_pidfd_send_signal
    if (handle.get() >= 0) return syscall(SYS_pidfd_send_signal, handle.get(), SIGKILL, nullptr, 0) == 0;
#else
    (void)handle;
#endif
    return kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

}  // namespace

std::optional<std::vector<ProcessEntry>> list_user_processes(const ProcessNameFilter& wanted) {
    std::vector<ProcessEntry> out;
    ExeLink link;
    // The link first: one call, which already fails for most processes that are not ours; the
    // name next, which rules out nearly all the rest; the owner and the image check last.
    const bool listed = for_each_pid([&](const ProcPaths& paths) {
        if (!link.read(paths)) return;
        if (wanted && !wanted(link.file_name())) return;
        if (!owned_by_us(paths) || !link.names_running_image(paths)) return;
        out.push_back(ProcessEntry{paths.pid, std::filesystem::path(link.text())});
    });
    if (!listed) return std::nullopt;
    return out;
}

std::size_t terminate_processes_with_executable(const std::filesystem::path& executable) {
    std::error_code ec;
    const std::filesystem::path wanted = std::filesystem::canonical(executable, ec);
    if (ec || wanted.empty()) return 0;  // no such file: nothing can be running it

    const pid_t self = getpid();
    std::size_t ended = 0;
    ExeLink link;
    for_each_pid([&](const ProcPaths& paths) {
        const std::uint32_t pid = paths.pid;
        if (static_cast<pid_t>(pid) == self) return;
        // The handle is taken before the checks: what they find is then true of the process it holds.
        const Fd handle(open_process(pid));
        if (handle.get() < 0 && errno == ESRCH) return;  // gone already
        if (!owned_by_us(paths) || !link.read(paths)) return;
        if (link.text() != wanted.native() || !link.names_running_image(paths)) return;
        if (kill_process(pid, handle)) ++ended;
    });
    return ended;
}

}  // namespace platform
