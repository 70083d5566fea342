#pragma once
// What the Windows platform tests share: a private scratch folder, unique object names, and a
// helper process: the test program started again with a helper test selected by the environment.
#include "platform/child_process.hpp"
#include "platform/process_info.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

namespace tovik_test {

namespace fs = std::filesystem;

inline std::string unique_name(const char* scope, const char* what) {
    return std::string(scope) + "\\TovikTest-" + what + "-" + std::to_string(GetCurrentProcessId());
}

struct TempDir {
    fs::path path;
    TempDir() {
        static int counter = 0;
        path = fs::temp_directory_path() /
               ("tovik-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Starts this test program again running only `helper_test`, with `environment` set for it.
inline platform::ChildProcess start_helper(const std::string& helper_test,
                                           std::vector<std::pair<std::string, std::string>> environment,
                                           std::vector<std::string> extra_arguments = {}) {
    platform::SpawnOptions options;
    options.executable = *platform::executable_path();
    options.arguments = {"--gtest_filter=" + helper_test, "--gtest_also_run_disabled_tests"};
    options.arguments.insert(options.arguments.end(), extra_arguments.begin(), extra_arguments.end());
    options.environment = std::move(environment);
    auto spawned = platform::ChildProcess::spawn(options);
    if (!spawned) {
        ADD_FAILURE() << spawned.error().message;
        std::abort();
    }
    return std::move(spawned).value();
}

}  // namespace tovik_test
