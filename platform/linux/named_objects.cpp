// Named mutexes and events on Linux.
//
// A mutex is a UNIX-domain socket bound to a name derived from the object's name: the kernel
// allows one binding per name. "Global\..." names are abstract sockets, one namespace for the
// computer, dropped the moment the owning process ends (however it ends). "Local\..." names (and
// names without a prefix) are sockets in the user's own 0700 runtime folder: an abstract name is
// open to every user, who could bind ours first. Such a socket file outlives a holder that died;
// one nobody listens on any more is stale and is replaced.
//
// An event is a datagram socket at a path in the user's private runtime folder: setting it sends
// one datagram, waiting receives one and then drains the rest, so several sets before one wait
// count as one (auto-reset).
#include "platform/known_folders.hpp"
#include "platform/linux/fd.hpp"
#include "platform/named_event.hpp"
#include "platform/named_mutex.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {
namespace {

using detail::Fd;

// "Global\Name" -> "Name" for the whole computer; "Local\Name" (or no prefix) -> per user.
std::string scoped_name(std::string_view name) {
    constexpr std::string_view global = "Global\\";
    constexpr std::string_view local = "Local\\";
    if (name.substr(0, global.size()) == global) return "g:" + std::string(name.substr(global.size()));
    if (name.substr(0, local.size()) == local) name.remove_prefix(local.size());
    return "u" + std::to_string(getuid()) + ":" + std::string(name);
}

// File names must not carry separators taken from the object's name.
std::string safe_file_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                  c == '.';
        out += ok ? c : '_';
    }
    return out;
}

bool abstract_address(std::string_view name, sockaddr_un& addr, socklen_t& len) {
    std::string abstract = "tovik-mutex:" + scoped_name(name);
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (abstract.size() + 1 > sizeof addr.sun_path) return false;
    // A leading NUL puts the socket in the abstract namespace.
    std::memcpy(addr.sun_path + 1, abstract.data(), abstract.size());
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());
    return true;
}

// fork() copies every descriptor, close-on-exec or not, into a child that may never call exec (SDL
// draws its X11 message box in such a copy of the process that shows it). Left there, a mutex's
// socket would keep the name held for as long as that child lives, also after this process has
// ended, and no launcher could start. Every forked child closes the sockets of the mutexes
// held at the time of the fork; the parent keeps them.
class HeldMutexSockets {
public:
    static void add(int fd) {
        std::call_once(registered_, [] { ::pthread_atfork(nullptr, nullptr, &close_all_in_child); });
        for (auto& slot : slots_) {
            int free = 0;
            if (slot.compare_exchange_strong(free, fd + 1)) return;
        }
        // More held names than slots: the rest stay inherited, as they would be without this.
    }
    // Before the descriptor is closed, so that its number is never closed in a child once reused.
    static void remove(int fd) {
        for (auto& slot : slots_) {
            int held = fd + 1;
            if (slot.compare_exchange_strong(held, 0)) return;
        }
    }

private:
    static void close_all_in_child() {
        for (auto& slot : slots_) {
            const int held = slot.exchange(0);
            if (held > 0) ::close(held - 1);
        }
    }

    static inline std::once_flag registered_;
    static inline std::atomic<int> slots_[16] = {};  // a descriptor plus one; 0 is a free slot
};

class SocketMutex final : public NamedMutex {
public:
    explicit SocketMutex(Fd fd, std::string path = {}) : fd_(std::move(fd)), path_(std::move(path)) {
        HeldMutexSockets::add(fd_.get());
    }
    ~SocketMutex() override {
        HeldMutexSockets::remove(fd_.get());
        if (!path_.empty()) ::unlink(path_.c_str());
    }

private:
    Fd fd_;
    std::string path_;
};

bool is_global(std::string_view name) { return name.substr(0, 7) == "Global\\"; }

std::string local_mutex_path(std::string_view name) {
    return (user_runtime_dir() / ("tovik-mutex-" + safe_file_name(scoped_name(name)))).string();
}

// Where the socket of a mutex is bound; false when the name does not fit.
bool mutex_address(std::string_view name, sockaddr_un& addr, socklen_t& len) {
    if (is_global(name)) return abstract_address(name, addr, len);
    const std::string path = local_mutex_path(name);
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() + 1 > sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    len = static_cast<socklen_t>(sizeof addr);
    return true;
}

// A holder listens on the name: the connection is taken (or its queue is full, EAGAIN). Nobody
// bound there gives ECONNREFUSED (or ENOENT for a path). The probe never takes the name itself.
bool someone_listens(const sockaddr_un& addr, socklen_t len) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return false;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), len) == 0) return true;
    return errno == EAGAIN || errno == EINPROGRESS;
}

std::string event_path(std::string_view name) {
    return (user_runtime_dir() / ("tovik-event-" + safe_file_name(scoped_name(name)))).string();
}

bool path_address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() + 1 > sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

class SocketEvent final : public NamedEvent {
public:
    SocketEvent(Fd fd, Fd stop, std::string path)
        : fd_(std::move(fd)), stop_(std::move(stop)), path_(std::move(path)) {}
    ~SocketEvent() override { ::unlink(path_.c_str()); }

    WaitResult wait(std::chrono::milliseconds timeout) override {
        pollfd p[2] = {{stop_.get(), POLLIN, 0}, {fd_.get(), POLLIN, 0}};
        // The longest wait there is means no time limit at all.
        int ms = timeout == std::chrono::milliseconds::max() ? -1
                 : timeout.count() > 0x7fffffff              ? 0x7fffffff
                                                             : static_cast<int>(timeout.count());
        int r;
        do {
            r = ::poll(p, 2, ms);
        } while (r < 0 && errno == EINTR);
        if (r < 0) return WaitResult::failed;
        if (r == 0) return WaitResult::timed_out;
        // The stop comes first: once interrupted, a pending set is left for the next owner.
        if (p[0].revents != 0) return WaitResult::interrupted;
        char buf[16];
        while (::recv(fd_.get(), buf, sizeof buf, MSG_DONTWAIT) >= 0) {}
        return WaitResult::signalled;
    }

    EventStatus set() override { return send_to(path_); }
    void interrupt() override {
        const std::uint64_t one = 1;
        (void)!::write(stop_.get(), &one, sizeof one);
    }

    static EventStatus send_to(const std::string& path) {
        sockaddr_un addr;
        if (!path_address(path, addr)) return base::unexpected(EventError::failed);
        Fd s(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (!s) return base::unexpected(EventError::failed);
        char one = 1;
        ssize_t n =
            ::sendto(s.get(), &one, 1, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // A full queue means the event is already set many times over: still a successful set.
        if (n == 1 || errno == EAGAIN) return {};
        // No socket at the path, or one that nobody reads any more (its owner died).
        if (errno == ENOENT || errno == ECONNREFUSED) return base::unexpected(EventError::not_found);
        return base::unexpected(EventError::failed);
    }

private:
    Fd fd_;
    Fd stop_;  // an eventfd of this object's alone, never read: it stays readable once written
    std::string path_;
};

}  // namespace

NamedMutexResult create_named_mutex(std::string_view name) {
    sockaddr_un addr;
    socklen_t len = 0;
    if (!mutex_address(name, addr, len)) return base::unexpected(MutexError::failed);
    const bool global = is_global(name);
    std::string path = global ? std::string() : std::string(addr.sun_path);
    // Two processes replacing the same stale socket at once could each unlink the other's new
    // one; the lock makes the probe, the unlink and the bind one step.
    Fd lock;
    if (!global) {
        if (runtime_dir_problem()) return base::unexpected(MutexError::failed);
        lock = Fd(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!lock) return base::unexpected(MutexError::failed);
        while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {}
    }
    // CLOEXEC: a started game client or script must not inherit (and so keep alive) our guard.
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return base::unexpected(MutexError::failed);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        if (errno != EADDRINUSE) return base::unexpected(MutexError::failed);
        if (global || someone_listens(addr, len)) return base::unexpected(MutexError::already_exists);
        ::unlink(path.c_str());
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0) return base::unexpected(MutexError::failed);
    }
    // Listening lets another process ask whether the name is held without taking it.
    if (::listen(fd.get(), 1) != 0) return base::unexpected(MutexError::failed);
    return std::unique_ptr<NamedMutex>(std::make_unique<SocketMutex>(std::move(fd), std::move(path)));
}

bool named_mutex_exists(std::string_view name) {
    sockaddr_un addr;
    socklen_t len = 0;
    if (!mutex_address(name, addr, len)) return false;
    return someone_listens(addr, len);
}

NamedEventResult create_named_event(std::string_view name) {
    const auto failed = base::unexpected(EventError::failed);
    // A folder another user could change would let them take or redirect the name.
    if (runtime_dir_problem()) return failed;
    std::string path = event_path(name);
    sockaddr_un addr;
    if (!path_address(path, addr)) return failed;
    Fd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) return failed;
    // Only the single running instance creates the event, so a socket file left at that path can
    // only be a stale one from an instance that died.
    ::unlink(path.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return failed;
    Fd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop) return failed;
    return std::unique_ptr<NamedEvent>(std::make_unique<SocketEvent>(std::move(fd), std::move(stop), std::move(path)));
}

EventStatus set_named_event(std::string_view name) { return SocketEvent::send_to(event_path(name)); }

}  // namespace platform
