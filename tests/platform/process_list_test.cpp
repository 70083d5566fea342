// The process list against the real /proc: copies of /bin/sleep under the game client's name in
// folders of their own stand in for clients left running.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/process_list.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;

constexpr const char* kClientName = "ulmora-client.exe";

// A folder holding a runnable copy of /bin/sleep under the client's name.
struct ClientFolder {
    fs::path dir = fs::canonical(tovik::testing::make_temp_dir("process-list"));
    fs::path exe = dir / kClientName;

    ClientFolder() { put_copy(); }
    ~ClientFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void put_copy() const {
        fs::copy_file("/bin/sleep", exe, fs::copy_options::overwrite_existing);
        fs::permissions(exe, fs::perms::owner_all);
    }
};

// A started client that is killed and collected at the end of the case, whatever happened.
struct Running {
    ChildProcess child;
    explicit Running(const fs::path& exe) : child(start(exe)) {}
    ~Running() {
        if (!child.try_wait()) {
            (void)child.terminate();
            child.wait();
        }
    }
    std::uint32_t pid() const { return static_cast<std::uint32_t>(child.id()); }

    static ChildProcess start(const fs::path& exe) {
        auto started = ChildProcess::spawn({exe, {"30"}, {}, {}});
        if (!started) throw std::runtime_error(started.error().message);
        return std::move(started).value();
    }
};

// A name test that accepts only the client's name and keeps every name it was asked about.
struct ClientNameTest {
    std::vector<std::string> asked;
    platform::ProcessNameFilter filter() {
        return [this](platform::ProcessFileName name) {
            asked.emplace_back(name);
            return name == kClientName;
        };
    }
};

std::optional<fs::path> listed_path(const std::vector<platform::ProcessEntry>& list, std::uint32_t pid) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.pid == pid; });
    if (it == list.end()) return std::nullopt;
    return it->executable;
}

TEST(ProcessList, lists_both_clients_by_path_and_ends_only_the_one_asked_for) {
    ClientFolder first_folder, second_folder;
    Running first(first_folder.exe), second(second_folder.exe);

    const auto list = platform::list_user_processes();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(listed_path(*list, first.pid()), first_folder.exe);
    EXPECT_EQ(listed_path(*list, second.pid()), second_folder.exe);
    EXPECT_EQ(listed_path(*list, static_cast<std::uint32_t>(getpid())), fs::read_symlink("/proc/self/exe"));

    ClientNameTest names;
    const auto narrowed = platform::list_user_processes(names.filter());
    ASSERT_TRUE(narrowed.has_value());
    EXPECT_EQ(listed_path(*narrowed, first.pid()), first_folder.exe);
    EXPECT_EQ(listed_path(*narrowed, second.pid()), second_folder.exe);
    for (const auto& entry : *narrowed) EXPECT_EQ(entry.executable.filename(), kClientName) << entry.pid;
    const auto own_name = fs::read_symlink("/proc/self/exe").filename().string();
    EXPECT_NE(std::find(names.asked.begin(), names.asked.end(), own_name), names.asked.end())
        << "the test program's own name was not offered to the test";

    EXPECT_EQ(platform::terminate_processes_with_executable(first_folder.exe), 1u);
    const auto ended = first.child.wait();
    EXPECT_EQ(ended.signal, SIGKILL);
    EXPECT_FALSE(second.child.try_wait().has_value()) << "the same name in another folder was ended";
}

// The wanted path is compared in its canonical form, so any spelling of the same file matches.
TEST(ProcessList, other_spellings_of_the_executable_path_match) {
    ClientFolder folder;
    fs::create_directory(folder.dir / "sub");
    fs::create_symlink(folder.exe, folder.dir / "link.exe");
    const std::vector<fs::path> spellings{
        folder.dir / "sub" / ".." / kClientName,
        folder.dir / "." / kClientName,
        folder.dir / "link.exe",
    };
    for (const auto& spelling : spellings) {
        SCOPED_TRACE(spelling.string());
        Running client(folder.exe);
        EXPECT_EQ(platform::terminate_processes_with_executable(spelling), 1u);
        EXPECT_EQ(client.child.wait().signal, SIGKILL);
    }
}

// A process whose file was deleted, even when a new file now has its name, runs something else
// than that path names: it is neither listed under that path nor ended for it.
TEST(ProcessList, a_process_whose_file_was_replaced_does_not_match_the_path) {
    ClientFolder folder;
    Running old_client(folder.exe);
    fs::remove(folder.exe);
    EXPECT_EQ(platform::terminate_processes_with_executable(folder.exe), 0u);

    folder.put_copy();
    const auto list = platform::list_user_processes();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(listed_path(*list, old_client.pid()), std::nullopt);
    EXPECT_EQ(platform::terminate_processes_with_executable(folder.exe), 0u);

    // Narrowed by name, the file's check still holds: a name test that takes the old text too
    // lists the new file's process, not the old one.
    Running new_client(folder.exe);
    const auto narrowed =
        platform::list_user_processes([](platform::ProcessFileName name) { return name.starts_with(kClientName); });
    ASSERT_TRUE(narrowed.has_value());
    EXPECT_EQ(listed_path(*narrowed, old_client.pid()), std::nullopt);
    EXPECT_EQ(listed_path(*narrowed, new_client.pid()), folder.exe);

    // The system names the gone file by its old path with " (deleted)" after it; a file of that
    // name is not what the process runs either.
    const fs::path decoy = folder.dir / (std::string(kClientName) + " (deleted)");
    fs::copy_file(folder.exe, decoy);
    EXPECT_EQ(platform::terminate_processes_with_executable(decoy), 0u);
    EXPECT_FALSE(old_client.child.try_wait().has_value());
}

TEST(ProcessList, a_missing_executable_ends_nothing) {
    ClientFolder folder;
    Running client(folder.exe);
    EXPECT_EQ(platform::terminate_processes_with_executable(folder.dir / "absent.exe"), 0u);
    EXPECT_EQ(platform::terminate_processes_with_executable(folder.dir), 0u);
    EXPECT_FALSE(client.child.try_wait().has_value());
}

}  // namespace
