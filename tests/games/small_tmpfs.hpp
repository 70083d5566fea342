#pragma once
// Mounts for the cases that need a file system of their own (Linux, as root or in a mount
// namespace of the test's own): a small tmpfs that fills up, a file mounted over another so that
// it cannot be removed. The mount goes away however the case ends.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace tovik::testing {

struct Mounted {
    std::filesystem::path at;
    Mounted() = default;
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;
    ~Mounted() {
        if (!at.empty()) ::umount2(at.c_str(), MNT_DETACH);
    }
};

// A tmpfs of `options` (such as "size=64k") over `at`, which is created; otherwise why there is none.
inline std::optional<std::string> mount_small_tmpfs(const std::filesystem::path& at, const char* options,
                                                    Mounted& mounted) {
    std::filesystem::create_directories(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options) != 0)
        return std::string("mounting a tmpfs needs root or a mount namespace of the test's own: ") +
               std::strerror(errno);
    mounted.at = at;
    return std::nullopt;
}

// `file` mounted over `over`; otherwise why it is not.
inline std::optional<std::string> bind_file(const std::filesystem::path& file, const std::filesystem::path& over,
                                            Mounted& mounted) {
    if (::mount(file.c_str(), over.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return std::string("bind mounts need root or a mount namespace of the test's own: ") + std::strerror(errno);
    mounted.at = over;
    return std::nullopt;
}

}  // namespace tovik::testing
