#pragma once
// The processes of the current user, named by their executable's full path, and ending one.
// Nothing here goes through a shell or matches a process by a name pattern.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform {

struct ProcessEntry {
    std::uint32_t pid = 0;
    std::filesystem::path executable;  // full path of the running image
};

// Every process of the current user whose executable can be read; none when the system's list
// cannot be taken at all.
std::optional<std::vector<ProcessEntry>> list_user_processes();

// Ends every process of the current user whose executable is exactly `executable` (compared as
// the system compares paths) and gives how many were ended: SIGKILL on Linux, exit code 1 on
// Windows. The end is asked for, not awaited.
std::size_t terminate_processes_with_executable(const std::filesystem::path& executable);

}  // namespace platform
