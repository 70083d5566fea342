#pragma once
// A fresh folder of the test's own under the system's temporary folder, on every system the tests
// build for: only this user may enter it, and no other test, run or program has used its name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace tovik::testing {

// Creates "<temp>/<prefix>-<random>"; an empty path (and a test failure) when none can be made.
inline std::filesystem::path make_temp_dir(std::string_view prefix) {
    namespace fs = std::filesystem;
    static std::mt19937_64 random(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        ADD_FAILURE() << "no temporary folder: " << ec.message();
        return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / (std::string(prefix) + "-" + std::to_string(random() % 1000000000000ULL));
        // create_directory is false for a name that exists already: that name belongs to someone else.
        if (fs::create_directory(candidate, ec)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
            return candidate;
        }
        if (ec) break;
    }
    ADD_FAILURE() << "cannot make a temporary folder under " << base << (ec ? ": " + ec.message() : "");
    return {};
}

}  // namespace tovik::testing
