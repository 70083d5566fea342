#pragma once
// The processes of the current user, named by their executable's full path, and ending one.
// Nothing here goes through a shell or matches a process by a name pattern.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessEntry {
    std::uint32_t pid = 0;
    std::filesystem::path executable;  // full path of the running image
};

// The file name of a process's executable in the system's own units (bytes on Linux, UTF-16 on
// Windows), valid only during the call.
using ProcessFileName = std::basic_string_view<std::filesystem::path::value_type>;

// Whether a process with this executable file name is wanted at all.
using ProcessNameFilter = std::function<bool(ProcessFileName)>;

// Every process of the current user whose executable can be read; none when the system's list
// cannot be taken at all. With `wanted`, only the processes whose executable's file name it
// accepts: it is asked before the checks that cost the most (whose process it is, which file it
// runs), so a listing that wants few names stays cheap. The name it is given comes straight from
// the system (on Windows the process snapshot's name, at most 259 units); a caller that needs a
// name in one form checks the listed path again.
std::optional<std::vector<ProcessEntry>> list_user_processes(const ProcessNameFilter& wanted = {});

// Ends every process of the current user whose executable is exactly `executable` (compared as
// the system compares paths) and gives how many were ended: SIGKILL on Linux, exit code 1 on
// Windows. The end is asked for, not awaited.
std::size_t terminate_processes_with_executable(const std::filesystem::path& executable);

}  // namespace platform
