#pragma once
// A session environment in a temporary folder: the in-memory credential store, roaming and local
// folders of its own, a fixed clock and a capture of every log line.
#include "core/session/session_store.hpp"
#include "engine/log/log.hpp"
#include "platform/fake/memory_credential_store.hpp"
#include "tests/support/file_mode.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace engine::log {
inline void PrintTo(const CapturedLine& line, std::ostream* os) {
    *os << level_name(line.level) << " \"" << line.text << "\"";
}
}  // namespace engine::log

namespace tovik::testing {

namespace fs = std::filesystem;
using engine::log::CapturedLine;
using engine::log::Level;

inline constexpr std::int64_t kNow = 1700000000;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The display text of an error injected into the fake store.
inline std::string injected(platform::CredentialErrorKind kind) {
    return platform::CredentialError{kind, "injected"}.text();
}

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = tovik::testing::make_temp_dir("session-test");
        ASSERT_FALSE(root.empty());
        backends.dirs = {root / "config", root / "share"};
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path session_file(std::string_view game_key = "ulmora") const {
        return root / "config" / "tovik-launcher" / ("session-" + std::string(game_key) + ".json");
    }
    fs::path handoff_dir() const { return root / "share" / "Tovik" / "handoff"; }

    std::vector<CapturedLine> lines() const { return log.lines(); }

    fs::path root;
    platform::fake::MemoryCredentialStore store;
    SessionBackends backends{
        store, {}, [] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow)); }};
    engine::log::Capture log;
};

}  // namespace tovik::testing
