// The system store when no Secret Service can be reached: every operation is "no storage access",
// and a bus that never answers does not hold the caller beyond the call timeout.
#include "core/session/session_store.hpp"
#include "engine/log/log.hpp"
#include "platform/credential_store.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::CredentialErrorKind;

// Runs set, get and delete on one entry and wants the same error kind from each. A failed ASSERT
// leaves this helper but not the test that called it.
void expect_no_storage_access(platform::CredentialStore& store) {
    auto entry = platform::CredentialEntry::open(store, "session:ulmora:refresh_token");
    // Opening must work even with no service, so the failures below belong to the operations
    // themselves.
    ASSERT_TRUE(entry);
    auto set = entry.value().set_text("token");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().kind, CredentialErrorKind::no_storage_access) << set.error().text();
    auto get = entry.value().get_text();
    ASSERT_FALSE(get);
    EXPECT_EQ(get.error().kind, CredentialErrorKind::no_storage_access) << get.error().text();
    auto removed = entry.value().delete_credential();
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, CredentialErrorKind::no_storage_access) << removed.error().text();
}

TEST(SecretServiceUnreachable, no_bus_is_no_storage_access) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tovik-test-bus", 1);
    ::unsetenv("DISPLAY");
    // Made after the environment is changed, so the new address is in place whenever the store
    // connects. The change outlasts the test, which is why each test here sets an address of its
    // own.
    auto store = platform::make_system_credential_store();
    expect_no_storage_access(*store);
}

TEST(SecretServiceUnreachable, session_goes_to_the_fallback_file_and_loads_from_it) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tovik-test-bus", 1);
    std::string pattern = (fs::temp_directory_path() / "session-fallback-XXXXXX").string();
    // mkdtemp replaces the six X characters inside the string and creates the folder, so the
    // buffer has to be writable.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Copied after mkdtemp has filled in the real name; an earlier copy would still end in XXXXXX.
    const fs::path root = pattern;
    auto store = platform::make_system_credential_store();
    // Both folders lie under `root`, so the fallback file stays out of the user's own folders and
    // goes away with the final remove_all.
    const tovik::SessionBackends backends{*store, {root / "config", root / "share"}};

    engine::log::Capture log;
    tovik::save_session(backends, base::SecretString("rt-file"), 11, "Moss");
    // Matched as a fragment, since the text after the colon comes from the error that occurred.
    EXPECT_TRUE(log.contains_fragment(engine::log::Level::warning, "Failed to store refresh token in keyring: "));
    EXPECT_TRUE(log.contains(engine::log::Level::debug, "Session saved to fallback file for player_id=11"));
    EXPECT_TRUE(fs::exists(root / "config" / "tovik-launcher" / "session-ulmora.json"));

    // The save above named no key, yet the session is found under kGameKey, and the keyring is
    // still out of reach while it loads.
    auto loaded = tovik::load_session(backends, tovik::kGameKey);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->refresh_token.view(), "rt-file");
    fs::remove_all(root);
}

// Accepts connections and never says a word, like a hung bus daemon.
class SilentBus {
public:
    SilentBus() {
        // The process id keeps test programs that run at the same time from sharing a socket path.
        path_ = fs::temp_directory_path() / ("tovik-silent-bus-" + std::to_string(::getpid()));
        // bind fails if the path already exists, so a socket file left by an earlier process with
        // the same id has to go first.
        fs::remove(path_);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
        // On failure no thread is started, and the destructor copes with that through its joinable
        // check.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0) return;
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                // Reached when accept fails or when a connection comes in during shutdown. Such a
                // late connection is not in `held_`, so it is closed here.
                if (c < 0 || stop_) {
                    if (c >= 0) ::close(c);
                    return;
                }
                // The connection is kept open on purpose: closing it would give the client an end
                // of file, which is an immediate error and not silence.
                held_.push_back(c);
            }
        });
    }
    // The order matters: the flag is set first, then shutdown wakes the blocked accept on Linux,
    // where a close alone would leave the thread waiting.
    ~SilentBus() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        // The join comes before the loop because the thread appends to `held_`; once it has ended,
        // the list can be read without a lock.
        if (thread_.joinable()) thread_.join();
        for (int c : held_) ::close(c);
        fs::remove(path_);
    }
    std::string address() const { return "unix:path=" + path_.string(); }

private:
    fs::path path_;
    int fd_ = -1;
    // Atomic because the destructor sets it while the accepting thread may be reading it.
    std::atomic<bool> stop_{false};
    std::vector<int> held_;
    // Declared last, so the members the thread uses are already built when it starts.
    std::thread thread_;
};

TEST(SecretServiceUnreachable, bus_that_never_answers_is_no_storage_access_after_the_call_timeout) {
    SilentBus bus;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // The short timeout applies to a wait that nothing in the test would end: the bus stays up
    // until after the checks.
    auto store = platform::make_system_credential_store({std::chrono::milliseconds(200)});
    expect_no_storage_access(*store);
}

// A bus daemon of its own on which nothing owns or can activate the Secret Service name. With
// `greets` false its policy drops every reply, so a client never gets past its greeting.
class BareBus {
public:
    // Writes a configuration, starts dbus-daemon with it and reads back the address it prints. If
    // the pipe or the start fails, the address stays empty, which the tests check before they use
    // it.
    explicit BareBus(bool greets) {
        dir_ = fs::temp_directory_path() / ("tovik-bare-bus-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        const fs::path config = dir_ / "bus.conf";
        {
            FILE* f = std::fopen(config.c_str(), "w");
            // The first %s puts the socket into the test's own folder, the second picks the
            // policy. Both policies allow sending to any destination and owning any name; they
            // differ in the eavesdrop rules.
            std::fprintf(f,
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:tmpdir=%s</listen><auth>EXTERNAL</auth>"
                         "<policy context=\"default\">%s</policy></busconfig>\n",
                         dir_.c_str(),
                         greets ? "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                  "<allow own=\"*\"/>"
                                : "<allow send_destination=\"*\"/><allow own=\"*\"/>");
            // Closing flushes the buffered text, so the file is complete before the daemon reads
            // it.
            std::fclose(f);
        }
        // A child of ours, so that it can be stopped and awaited by its id.
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end becomes descriptor 1 of the child, the one that --print-address=1 tells
        // the daemon to print to.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string config_arg = "--config-file=" + config.string();
        // The arguments point into `config_arg`, which has to outlive the spawn call, and the list
        // must end in a null pointer. With --nofork the daemon keeps the process id that the spawn
        // returned.
        std::vector<char*> argv{const_cast<char*>("dbus-daemon"), const_cast<char*>(config_arg.c_str()),
                                const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
        // The result is an error number, not -1 with errno; zero means that the child was created.
        const int spawned = ::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            // The id is unspecified after a failed spawn, so it is reset to the value the
            // destructor takes as "nothing to stop".
            pid_ = 0;
            ::close(out[0]);
            return;
        }
        // Reading stops at the newline or at end of file. The second can happen because the parent
        // has closed its own write end: a daemon that dies without printing leaves the line empty
        // and does not block the test.
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(out[0]);
        address_ = line;
    }
    ~BareBus() {
        // With an id of 0, kill would signal the whole process group, the tests included.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Waiting collects the child and makes sure the daemon has ended before its folder is
            // removed.
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        // The overload with an error code is used so that a failed cleanup does not throw out of
        // the destructor.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const std::string& address() const { return address_; }

private:
    fs::path dir_;
    std::string address_;
    pid_t pid_ = 0;
};

TEST(SecretServiceUnreachable, bus_without_a_keyring_is_no_storage_access) {
    BareBus bus(true);
    // Without this check a daemon that failed to start would give the same error kind and the test
    // would pass for the wrong reason.
    ASSERT_FALSE(bus.address().empty());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // No short timeout is needed, as this bus does reply and can say that nobody owns the name.
    auto store = platform::make_system_credential_store();
    expect_no_storage_access(*store);
}

// The greeting waits for its reply whatever a cancellable says; the caller must not wait with it.
TEST(SecretServiceUnreachable, bus_that_never_replies_to_the_greeting_is_no_storage_access_after_the_call_timeout) {
    BareBus bus(false);
    ASSERT_FALSE(bus.address().empty());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // The limit of 200 ms has to cover connecting as well, since this client is stuck before it
    // can send a request to the keyring.
    auto store = platform::make_system_credential_store({std::chrono::milliseconds(200)});
    expect_no_storage_access(*store);
}

}  // namespace
