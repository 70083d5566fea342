#pragma once
// A child process the caller started and owns: spawn it with a working folder and an environment,
// ask whether it has ended, wait for it, or end it. Dropping the handle neither waits for nor ends
// the process (a game client outlives a launcher that closes while it runs); the exit status is
// collected only through try_wait or wait. The executable is started directly, never through a
// shell or a command interpreter, and is never looked up in a search path. The child reads and
// writes the caller's standard input, output and error.
#include "base/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct ExitStatus {
    // The exit code when the process returned or called exit; none when a signal ended it.
    std::optional<int> code;
    std::optional<int> signal;
    // Set instead of both when the system could not say how the process ended.
    std::optional<std::string> error = {};
    bool success() const { return code && *code == 0; }
};

struct SpawnOptions {
    std::filesystem::path executable;
    std::vector<std::string> arguments;       // after the program name
    std::filesystem::path working_directory;  // empty: the caller's
    // Variables set on top of the caller's environment.
    std::vector<std::pair<std::string, std::string>> environment;
    // Variables taken out of the caller's environment (before the ones above are added).
    std::vector<std::string> removed_environment = {};
};

struct SpawnError {
    std::string message;
};

class ChildProcess {
public:
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Releases the system's handle of the process (where it has one); the process runs on.
    ~ChildProcess();

    [[nodiscard]] static base::Result<ChildProcess, SpawnError> spawn(const SpawnOptions& options);

    int id() const { return pid_; }
    // The status once the process has ended, or the system's error when it cannot tell; none while
    // it runs.
    std::optional<ExitStatus> try_wait();
    ExitStatus wait();
    // Asks the process to end at once; false when it had already been collected.
    [[nodiscard]] bool terminate();

private:
    explicit ChildProcess(int pid, std::uintptr_t native = 0) : pid_(pid), native_(native) {}
    int pid_ = -1;
    // The process handle on systems that name a process by a handle rather than by its id alone.
    std::uintptr_t native_ = 0;
    std::optional<ExitStatus> status_;
};

}  // namespace platform
