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

std::string proc_path(std::uint32_t pid, std::string_view leaf = {}) {
    std::string path = "/proc/" + std::to_string(pid);
    if (!leaf.empty()) {
        path += '/';
        path += leaf;
    }
    return path;
}

bool owned_by_us(std::uint32_t pid) {
    struct stat st {};
    return stat(proc_path(pid).c_str(), &st) == 0 && st.st_uid == getuid();
}

// The path of the process's running image. The link's text alone is not enough: once the file is
// deleted or replaced the kernel keeps the old text (with " (deleted)" after it), so the text counts
// only when the file it names is the very file the process runs.
std::optional<std::filesystem::path> running_image(std::uint32_t pid) {
    const std::string link = proc_path(pid, "exe");
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = readlink(link.c_str(), text.data(), text.size());
        if (n < 0) return std::nullopt;  // another user's process, a kernel thread, or gone
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            break;
        }
        if (text.size() >= 65536) return std::nullopt;
        text.resize(text.size() * 2);
    }
    if (text.empty() || text.front() != '/') return std::nullopt;

    struct stat image {};
    struct stat named {};
    if (stat(link.c_str(), &image) != 0 || stat(text.c_str(), &named) != 0) return std::nullopt;
    if (image.st_dev != named.st_dev || image.st_ino != named.st_ino) return std::nullopt;
    return std::filesystem::path(std::move(text));
}

// Calls fn(pid) for every process id under /proc; false when /proc cannot be read.
template <class F>
bool for_each_pid(F&& fn) {
    std::unique_ptr<DIR, DirCloser> dir(opendir("/proc"));
    if (!dir) return false;
    while (const dirent* entry = readdir(dir.get())) {
        if (auto pid = pid_of(entry->d_name)) fn(*pid);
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

std::optional<std::vector<ProcessEntry>> list_user_processes() {
    std::vector<ProcessEntry> out;
    const bool listed = for_each_pid([&](std::uint32_t pid) {
        if (!owned_by_us(pid)) return;
        if (auto image = running_image(pid)) out.push_back(ProcessEntry{pid, std::move(*image)});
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
    for_each_pid([&](std::uint32_t pid) {
        if (static_cast<pid_t>(pid) == self) return;
        // The handle is taken before the checks: what they find is then true of the process it holds.
        const Fd handle(open_process(pid));
        if (handle.get() < 0 && errno == ESRCH) return;  // gone already
        if (!owned_by_us(pid)) return;
        const auto image = running_image(pid);
        if (!image || image->native() != wanted.native()) return;
        if (kill_process(pid, handle)) ++ended;
    });
    return ended;
}

}  // namespace platform
