// The child-process service: working folder, environment, exit status, termination.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>  // getpid

#include "platform/child_process.hpp"

namespace {

using platform::ChildProcess;

// Taking the options by value lets a test write them as one braced list: executable, arguments,
// working folder, added environment.
ChildProcess spawn_ok(platform::SpawnOptions options) {
    auto r = ChildProcess::spawn(options);
    if (!r) ADD_FAILURE() << r.error().message;
    return std::move(r).value();
}

TEST(ChildProcess, runs_in_its_working_folder_with_the_added_environment_and_reports_the_exit_code) {
    // The process id keeps two runs of this program at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("child-process-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ChildProcess child = spawn_ok({"/bin/sh",
                                   {"-c", "pwd > where; printf %s \"$TOVIK_CHILD_VALUE\" > value; exit 7"},
                                   dir,
                                   {{"TOVIK_CHILD_VALUE", "a b;$(x)"}}});
    // Both files are read only after this wait: once the shell has exited, they are complete.
    const auto status = child.wait();
    EXPECT_EQ(status.code, 7);
    EXPECT_FALSE(status.success());
    std::string where, value;
    std::getline(std::ifstream(dir / "where"), where);
    std::getline(std::ifstream(dir / "value"), value);
    // The temporary folder may be reached through a symbolic link, so both spellings are resolved
    // before they are compared.
    EXPECT_EQ(std::filesystem::canonical(where), std::filesystem::canonical(dir));
    EXPECT_EQ(value, "a b;$(x)");  // passed as it is, never through a shell of ours
    std::filesystem::remove_all(dir);
}

TEST(ChildProcess, try_wait_is_empty_while_running_and_terminate_ends_it_by_signal) {
    ChildProcess child = spawn_ok({"/bin/sleep", {"30"}, {}, {}});
    // The thirty seconds are never waited out; they only have to outlast this check.
    EXPECT_FALSE(child.try_wait().has_value());
    EXPECT_TRUE(child.terminate());
    const auto status = child.wait();
    EXPECT_FALSE(status.code.has_value());
    EXPECT_TRUE(status.signal.has_value());
    // Collected: it is never signalled again (its id may belong to another process by now).
    EXPECT_FALSE(child.terminate());
    // The collected status is kept, so asking again gives the answer, not the empty result that
    // means still running.
    EXPECT_TRUE(child.try_wait().has_value());
}

TEST(ChildProcess, a_missing_executable_or_a_bad_variable_name_is_an_error) {
    EXPECT_FALSE(ChildProcess::spawn({"/nonexistent/ulmora-client", {}, {}, {}}).has_value());
    // In an environment entry the first '=' ends the name, so "A=B" with value "c" would reach the
    // child as A with value "B=c".
    EXPECT_FALSE(ChildProcess::spawn({"/bin/true", {}, {}, {{"A=B", "c"}}}).has_value());
    EXPECT_FALSE(ChildProcess::spawn({"/bin/true", {}, "/nonexistent/folder", {}}).has_value());
}

TEST(ChildProcess, a_success_exit_reads_as_success) {
    ChildProcess child = spawn_ok({"/bin/true", {}, {}, {}});
    EXPECT_TRUE(child.wait().success());
}

}  // namespace
