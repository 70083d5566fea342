// The process list against the system: copies of this test program under the game client's name
// in folders of their own, each running only its waiting case, stand in for clients left running.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/process_list.hpp"
#include "tests/support/sleeper.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct RunningCopy {
    fs::path dir = tovik::testing::make_temp_dir("process-list");
    fs::path exe = dir / "ulmora-client.exe";
    std::optional<platform::ChildProcess> child;

    RunningCopy() {
        auto options = tovik::testing::sleeper_options();
        fs::copy_file(options.executable, exe);
        options.executable = exe;
        auto started = platform::ChildProcess::spawn(options);
        if (!started) {
            ADD_FAILURE() << started.error().message;
            return;
        }
        child.emplace(std::move(started).value());
    }
    ~RunningCopy() {
        if (child && !child->try_wait()) {
            (void)child->terminate();
            child->wait();
        }
        child.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::uint32_t pid() const { return static_cast<std::uint32_t>(child->id()); }
};

bool listed_as(const std::vector<platform::ProcessEntry>& list, std::uint32_t pid, const fs::path& exe) {
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& e) { return e.pid == pid && fs::equivalent(e.executable, exe); });
}

TEST(ProcessList, lists_both_clients_and_ends_only_the_one_asked_for_in_any_letter_case) {
    RunningCopy first, second;
    ASSERT_TRUE(first.child && second.child);

    const auto list = platform::list_user_processes();
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(listed_as(*list, first.pid(), first.exe));
    EXPECT_TRUE(listed_as(*list, second.pid(), second.exe));

    // Narrowed by the snapshot's name: both copies, and nothing of another name.
    const auto narrowed =
        platform::list_user_processes([](platform::ProcessFileName name) { return name == L"ulmora-client.exe"; });
    ASSERT_TRUE(narrowed.has_value());
    EXPECT_TRUE(listed_as(*narrowed, first.pid(), first.exe));
    EXPECT_TRUE(listed_as(*narrowed, second.pid(), second.exe));
    for (const auto& entry : *narrowed) EXPECT_EQ(entry.executable.filename(), L"ulmora-client.exe") << entry.pid;

    // The system compares names without regard to case and takes '/' for '\'.
    std::wstring spelled = first.exe.native();
    std::transform(spelled.begin(), spelled.end(), spelled.begin(),
                   [](wchar_t c) { return c == L'\\' ? L'/' : static_cast<wchar_t>(std::towupper(c)); });
    EXPECT_EQ(platform::terminate_processes_with_executable(fs::path(spelled)), 1u);
    EXPECT_EQ(first.child->wait().code, 1);
    EXPECT_FALSE(second.child->try_wait().has_value()) << "the same name in another folder was ended";
}

}  // namespace
