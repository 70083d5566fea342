/*
 * Starts a virtual X server as a child process and points DISPLAY at it while one object lives.
 * The constructor spawns the server, reads the display number it writes to a pipe, and saves the
 * old DISPLAY before setting the new one; the destructor puts the variable back, then ends and
 * reaps the child. DISPLAY belongs to the whole process, so objects whose lives overlap must be
 * destroyed in the reverse order of their making.
 */
#pragma once
// A private X server for one test program: Xvfb on a free display number, DISPLAY set while the
// object lives, the server stopped afterwards.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace tovik::testing {

class Xvfb {
public:
    explicit Xvfb(const std::string& screen = "1920x1080x24") {
        int fds[2];
        // Close-on-exec keeps the pipe's own descriptors out of the server; the copy that dup2
        // makes on descriptor 3 does not carry the flag.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        // -displayfd: the server picks a free display and writes its number to this descriptor.
        std::vector<std::string> argv{"/usr/bin/Xvfb", "-displayfd", "3",   "-screen", "0",
                                      screen,          "-nolisten",  "tcp", "-noreset"};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // Waits up to ten seconds for each byte. The parent's write end is closed by now, so a
        // server that dies early gives end of file instead of a full wait.
        while (pid_ > 0 && ::poll(&p, 1, 10000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
            const char* old = ::getenv("DISPLAY");
            if (old) saved_ = old;
            had_display_ = old != nullptr;
            ::setenv("DISPLAY", display_.c_str(), 1);
        }
    }
    ~Xvfb() {
        if (had_display_) {
            ::setenv("DISPLAY", saved_.c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string saved_;
    // Tells a DISPLAY that was unset from one that was set but empty.
    bool had_display_ = false;
};

}  // namespace tovik::testing
