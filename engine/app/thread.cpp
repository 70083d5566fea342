#include "engine/app/thread.hpp"

#include <pthread.h>

namespace engine {

namespace {
constexpr std::size_t kMaxNameBytes = 15;  // the kernel's limit, not counting the terminating NUL
}

std::string os_thread_name(std::string_view name) {
    if (name.size() <= kMaxNameBytes) return std::string(name);
    std::size_t cut = kMaxNameBytes;
    // Never leave half of a UTF-8 sequence behind.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

std::string current_thread_name() {
    char buffer[kMaxNameBytes + 1] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return {};
    return buffer;
}

namespace detail {
void set_current_thread_name(const std::string& os_name) { pthread_setname_np(pthread_self(), os_name.c_str()); }
}  // namespace detail

}  // namespace engine
