#pragma once
// Writes the whole buffer to a descriptor, going on after interruptions and partial writes; false
// on the first failure, with errno as the system left it. Only system calls: also usable between
// fork and exec.
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform::detail {

[[nodiscard]] inline bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace platform::detail
