#pragma once
// A helper program started by a test: its standard output is read line by line with a time limit,
// and it is killed when the object goes away. The program is started as it is, without a shell.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
extern char** environ;
#endif

namespace tovik::testing {

class ChildProcess {
public:
#ifdef _WIN32
    explicit ChildProcess(std::vector<std::string> argv) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE write_end = nullptr;
        if (!CreatePipe(&out_, &write_end, &inherit, 0)) return;
        SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
        std::wstring command;
        for (const auto& a : argv) {
            if (!command.empty()) command += L' ';
            command += quote(widen(a));
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = write_end;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        // The helper ends with this program even when it crashes: the job ends its processes when
        // its last handle, ours, goes. Otherwise a helper left behind holds the output that the
        // test runner waits on, and a crash reads as a time-out minutes later.
        job_ = CreateJobObjectW(nullptr, nullptr);
        if (job_) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        PROCESS_INFORMATION info{};
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                           &startup, &info)) {
            process_ = info.hProcess;
            if (job_) AssignProcessToJobObject(job_, process_);
            ResumeThread(info.hThread);
            CloseHandle(info.hThread);
        } else {
            failure_ = "could not start: error " + std::to_string(GetLastError());
        }
        CloseHandle(write_end);
    }
    ~ChildProcess() {
        if (process_) {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, INFINITE);
            CloseHandle(process_);
        }
        if (job_) CloseHandle(job_);
        if (out_) CloseHandle(out_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return process_ != nullptr; }

    // The next line of output, or none when the time is up or the program closed its output.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            // An anonymous pipe cannot be waited on: look for bytes, and sleep a little when none are there.
            DWORD available = 0;
            if (!PeekNamedPipe(out_, nullptr, 0, nullptr, &available, nullptr)) return ended_output();
            if (available == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            char buf[512];
            DWORD n = 0;
            if (!ReadFile(out_, buf, available < sizeof buf ? available : sizeof buf, &n, nullptr) || n == 0)
                return ended_output();
            buffer_.append(buf, n);
        }
    }
#else
    explicit ChildProcess(std::vector<std::string> argv) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (int e = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ); e != 0) {
            pid_ = -1;
            failure_ = std::string("could not start: ") + std::strerror(e);
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // Sends `sig` to the program; false when it was never started or is gone.
    bool signal(int sig) { return pid_ > 0 && ::kill(pid_, sig) == 0; }

    // The next line of output, or none when the time is up or the program closed its output.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buf[512];
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) {
                failure_ = n == 0 ? "closed its output" : std::string("reading its output failed: ") + std::strerror(errno);
                return std::nullopt;
            }
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }

#endif

    // Why the program could not be started or its output ended early; empty when neither happened.
    const std::string& failure() const { return failure_; }

    // Reads lines until one starts with `prefix`; returns it.
    std::optional<std::string> wait_for(const std::string& prefix,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            auto line = read_line(left);
            if (!line) return std::nullopt;
            if (line->rfind(prefix, 0) == 0) return line;
        }
        return std::nullopt;
    }

private:
#ifdef _WIN32
    std::nullopt_t ended_output() {
        const DWORD error = GetLastError();
        DWORD code = STILL_ACTIVE;
        if (process_) GetExitCodeProcess(process_, &code);
        failure_ = "its output ended (error " + std::to_string(error) + ")" +
                   (code == STILL_ACTIVE ? std::string(", still running") : ", exit code " + std::to_string(code));
        return std::nullopt;
    }
    static std::wstring widen(const std::string& s) {
        std::wstring w(
            static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0)),
            L'\0');
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()));
        return w;
    }
    // One argument as the C runtime splits a command line: quoted, with the backslashes before a
    // quote doubled.
    static std::wstring quote(const std::wstring& a) {
        if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
        std::wstring q = L"\"";
        std::size_t slashes = 0;
        for (wchar_t c : a) {
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            q.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
            slashes = 0;
            q += c;
        }
        q.append(slashes * 2, L'\\');
        return q + L"\"";
    }

    HANDLE process_ = nullptr;
    HANDLE job_ = nullptr;
    HANDLE out_ = nullptr;
#else
    pid_t pid_ = -1;
    int out_ = -1;
#endif
    std::string buffer_;
    std::string failure_;
};

}  // namespace tovik::testing
