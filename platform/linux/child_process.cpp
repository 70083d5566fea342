/*
 * Starts a program with posix_spawn and follows it by pid until its exit status is collected.
 * spawn() builds the argument and environment arrays and returns the object holding the pid.
 * try_wait() polls and wait() blocks; both keep their outcome in status_, since the system hands
 * out an exit status only once. terminate() consults the same state before it signals.
 */
#include "platform/child_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

extern char** environ;

namespace platform {
namespace {

// An exit with code 3 sets only code; a death by SIGKILL sets only signal, to 9.
ExitStatus decode(int raw) {
    ExitStatus s;
    if (WIFEXITED(raw)) s.code = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) s.signal = WTERMSIG(raw);
    return s;
}

}  // namespace

// The pid moves to one owner; left with -1, the source can no longer wait for or signal the child.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::move(other.status_)) {}

ChildProcess::~ChildProcess() = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::move(other.status_);
    }
    return *this;
}

base::Result<ChildProcess, SpawnError> ChildProcess::spawn(const SpawnOptions& options) {
    // The environment: the caller's, with the given variables replacing or adding to it.
    std::map<std::string, std::string> vars;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Removal comes before the additions, so a name in both lists ends up with the given value.
    for (const auto& name : options.removed_environment) vars.erase(name);
    for (const auto& [name, value] : options.environment) {
        // The first '=' ends a name: "A=B" with value "c" would reach the child as A set to "B=c".
        if (name.empty() || name.find('=') != std::string::npos)
            return base::unexpected(SpawnError{"invalid environment variable name"});
        vars[name] = value;
    }
    std::vector<std::string> env_strings;
    env_strings.reserve(vars.size());
    for (const auto& [name, value] : vars) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    // These pointers refer into env_strings, which must stay unchanged until posix_spawn returns;
    // growing it could move the text.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string program = options.executable.string();
    // By convention the first argument is the program itself, so the caller's arguments start at
    // index 1.
    std::vector<std::string> arg_strings{program};
    arg_strings.insert(arg_strings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (auto& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The directory changes in the child only; the caller's own stays as it is.
    if (!options.working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the executable is a path, never looked up in PATH.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) return base::unexpected(SpawnError{std::strerror(rc)});
    return ChildProcess(pid);
}

std::optional<ExitStatus> ChildProcess::try_wait() {
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    int raw = 0;
    pid_t r;
    // With WNOHANG a result of 0 means the child is still running; status_ then stays empty and a
    // later call asks again.
    do r = waitpid(pid_, &raw, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_) {
        status_ = decode(raw);
    } else if (r < 0) {
        // Not ours to collect (any more): it will never report, so it counts as ended.
        ExitStatus failed;
        failed.error = std::strerror(errno);
        status_ = failed;
    }
    return status_;
}

ExitStatus ChildProcess::wait() {
    if (status_) return *status_;
    if (pid_ <= 0) return ExitStatus{};
    int raw = 0;
    pid_t r;
    do r = waitpid(pid_, &raw, 0);
    while (r < 0 && errno == EINTR);
    status_ = r == pid_ ? decode(raw) : ExitStatus{};
    return *status_;
}

bool ChildProcess::terminate() {
    // A collected pid may already belong to another process: never signal it.
    if (status_ || pid_ <= 0 || try_wait()) return false;
    // A child that ended just after the check keeps its pid until it is collected, so the signal
    // cannot hit a stranger. Success means only that the signal was sent; wait() still has to
    // collect the status.
    return ::kill(pid_, SIGKILL) == 0;
}

}  // namespace platform
