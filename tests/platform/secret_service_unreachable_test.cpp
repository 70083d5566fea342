// The system store when no Secret Service can be reached: every operation is "no storage access",
// and a bus that never answers does not hold the caller beyond the call timeout.
#include "platform/credential_store.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::CredentialErrorKind;

void expect_no_storage_access(platform::CredentialStore& store) {
    auto entry = platform::CredentialEntry::open(store, "session:ulmora:refresh_token");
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
    auto store = platform::make_system_credential_store();
    expect_no_storage_access(*store);
}

// Accepts connections and never says a word, like a hung bus daemon.
class SilentBus {
public:
    SilentBus() {
        path_ = fs::temp_directory_path() / ("tovik-silent-bus-" + std::to_string(::getpid()));
        fs::remove(path_);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0) return;
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0 || stop_) {
                    if (c >= 0) ::close(c);
                    return;
                }
                held_.push_back(c);
            }
        });
    }
    ~SilentBus() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable()) thread_.join();
        for (int c : held_) ::close(c);
        fs::remove(path_);
    }
    std::string address() const { return "unix:path=" + path_.string(); }

private:
    fs::path path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::vector<int> held_;
    std::thread thread_;
};

TEST(SecretServiceUnreachable, bus_that_never_answers_is_no_storage_access_after_the_call_timeout) {
    SilentBus bus;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    auto store = platform::make_system_credential_store({std::chrono::milliseconds(200)});
    expect_no_storage_access(*store);
}

}  // namespace
