// The launcher's own files against what a careless environment or another local user may have put
// in their place: a symbolic link or a second (hard) link to a file outside, a FIFO, a huge file,
// or a folder that belongs to someone else or that others may write in. Whatever the file, the
// file outside keeps its bytes, nothing waits on the FIFO, and what is refused says why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "games/installed.hpp"
#include "games/self_update.hpp"
#include "games/self_update_paths.hpp"
#include "platform/private_file.hpp"
#include "platform/safe_files.hpp"
#include "platform/settings_store.hpp"
#include "platform/swap_script.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik::games {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A record the readers would take, so that a refusal is never just a missing or invalid file.
constexpr std::string_view kRecord = R"({"version": "1.2.0", "exe": "ulmora-client.exe", "installed_at": 1})";

void write_file(const fs::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

enum class Plant { symbolic_link, hard_link, fifo, foreign_folder, group_writable_folder, oversize_file };

struct PlantCase {
    Plant plant;
    const char* what;
    const char* reason;  // a fragment of the refusal's text
};

const std::vector<PlantCase> kPlants{
    {Plant::symbolic_link, "a symbolic link to a file outside", "symbolic link"},
    {Plant::hard_link, "a hard link to a file outside", "hard link"},
    {Plant::fifo, "a FIFO", "not a regular file"},
    {Plant::foreign_folder, "a folder of another user", "another user"},
    {Plant::group_writable_folder, "a folder its group may write in", "other"},
    {Plant::oversize_file, "a file of 2 MiB", "larger"},
};

// One file of the launcher's: where it lives, the operation on it, and the plants the operation
// may simply replace (a new file renamed over the name) or read without harm; every other plant
// must be refused.
struct OwnFile {
    const char* what;
    std::function<fs::path(const fs::path& root)> folder;
    const char* name;
    std::function<std::optional<std::string>(const fs::path& folder)> operation;  // none: it succeeded
    std::set<Plant> accepted;
};

std::optional<std::string> error_of(bool ok, std::string text) {
    if (ok) return std::nullopt;
    return text;
}

class OwnFiles : public ::testing::Test {
protected:
    void SetUp() override {
        (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
        env_.set("XDG_DATA_HOME", (root_ / "data").c_str());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Puts the plant at folder/name; false (with the reason) when this system cannot make it.
    std::optional<std::string> plant(Plant plant, const fs::path& folder, const fs::path& name,
                                     const fs::path& outside) {
        const fs::path at = folder / name;
        switch (plant) {
        case Plant::symbolic_link: fs::create_symlink(outside, at); break;
        case Plant::hard_link: fs::create_hard_link(outside, at); break;
        case Plant::fifo:
            if (::mkfifo(at.c_str(), 0600) != 0) return "mkfifo failed";
            break;
        case Plant::foreign_folder:
            write_file(at, kRecord);
            if (::chown(folder.c_str(), 4242, 4242) != 0) return "giving a folder away needs root";
            break;
        case Plant::group_writable_folder:
            write_file(at, kRecord);
            fs::permissions(folder, fs::perms::group_write, fs::perm_options::add);
            break;
        case Plant::oversize_file: write_file(at, std::string(2 << 20, 'x')); break;
        }
        return std::nullopt;
    }

    tovik::testing::EnvGuard env_;
    fs::path root_ = tovik::testing::make_temp_dir("own-files");
};

std::vector<OwnFile> own_files() {
    const auto game = [](const fs::path& root) { return root / "game"; };
    const auto self_update = [](const fs::path&) { return self_update_dir(); };
    const auto private_folder = [](const fs::path& root) { return root / "private"; };
    const std::set<Plant> renamed_over{Plant::symbolic_link, Plant::hard_link, Plant::fifo, Plant::oversize_file};
    return {
        {"installed.json, read at start-up", game, "installed.json",
         [](const fs::path& folder) -> std::optional<std::string> {
             engine::log::Capture log;
             if (load_installed_info(folder)) return std::nullopt;
             std::string warnings;
             for (const auto& line : log.lines()) warnings += line.text + "\n";
             return warnings;
         },
         {Plant::hard_link}},
        {"installed.json, written by the install", game, "installed.json",
         [](const fs::path& folder) {
             auto saved = save_installed_info(folder, InstalledInfo{"1.2.0", "ulmora-client.exe", 1, "x64"});
             return error_of(saved.has_value(), saved ? std::string() : saved.error());
         },
         renamed_over},
        {"a package being downloaded or unpacked", game, "ulmora-1.2.0.pkg.part",
         [](const fs::path& folder) {
             auto made = platform::create_file_below(folder, "ulmora-1.2.0.pkg.part", false);
             if (!made) return error_of(false, made.error().message);
             const std::string bytes = "new bytes";
             auto written = made->write(std::as_bytes(std::span(bytes)));
             return error_of(written && made->close(), "write failed");
         },
         {Plant::oversize_file}},
        {"the swap script", self_update, "swap.sh",
         [](const fs::path& folder) {
             auto written = platform::write_swap_script(folder, "exit 0\n");
             return error_of(written.has_value(), written ? std::string() : written.error());
         },
         {Plant::oversize_file}},
        {"the swap script's log", self_update, "swap.log",
         [](const fs::path& folder) {
             const GameTimings fast{.swap_start_wait = 2s, .swap_start_poll = 10ms};
             auto spawner = [](const platform::SwapScriptPaths& paths, std::uint32_t) -> base::Result<void, std::string> {
                 write_file(paths.folder / "swap.started", "ok");
                 return {};
             };
             auto started = start_swap_script(folder / "staging", folder / "app", folder / "app" / "launcher", fast,
                                              spawner);
             return error_of(started.has_value(), started ? std::string() : started.error());
         },
         renamed_over},
        {"a fallback secret, written", private_folder, "session.dat",
         [](const fs::path& folder) {
             auto written = platform::write_private_file(folder / "session.dat", "refresh-token");
             return error_of(written.has_value(), written ? std::string() : written.error().text());
         },
         renamed_over},
        {"a fallback secret, read", private_folder, "session.dat",
         [](const fs::path& folder) {
             auto read = platform::read_private_file(folder / "session.dat");
             return error_of(read.has_value(), read ? std::string() : read.error().text());
         },
         {Plant::hard_link}},
        // A hard link or a huge file holds no store: it is set aside under a name of its own. The
        // settings folder is made by the store, which closes one of its own to others first.
        {"the settings", private_folder, "settings.json",
         [](const fs::path& folder) {
             auto set = platform::open_settings_at(folder)->set("Software\\Tovik", "Language",
                                                                platform::SettingsValue::text("en"));
             return error_of(set.has_value(), set ? std::string() : set.error().message);
         },
         {Plant::hard_link, Plant::oversize_file, Plant::group_writable_folder}},
    };
}

TEST_F(OwnFiles, a_planted_object_is_never_written_through_never_waited_on_and_a_refusal_says_why) {
    std::set<std::string> not_made;
    for (const OwnFile& file : own_files()) {
        for (const PlantCase& p : kPlants) {
            SCOPED_TRACE(std::string(file.what) + " / " + p.what);
            const fs::path case_root = tovik::testing::make_temp_dir("own-files-case");
            env_.set("XDG_DATA_HOME", (case_root / "data").c_str());
            const fs::path folder = file.folder(case_root);
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
            write_file(folder / "ulmora-client.exe", "client");
            const fs::path outside = case_root / "outside.txt";
            write_file(outside, kRecord);
            if (auto why = plant(p.plant, folder, file.name, outside)) {
                fs::remove_all(case_root);
                not_made.insert(*why);
                continue;
            }

            auto running = std::async(std::launch::async, file.operation, folder);
            if (running.wait_for(10s) != std::future_status::ready) {
                ADD_FAILURE() << "the operation waits on the planted object";
                // Lets a blocked open of the FIFO go on, so the case can end.
                const int fd = ::open((folder / file.name).c_str(), O_RDWR | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
            const std::optional<std::string> error = running.get();

            EXPECT_EQ(read_file(outside), kRecord) << "the file outside was changed";
            if (file.accepted.contains(p.plant)) {
                EXPECT_FALSE(error) << *error;
                if (p.plant == Plant::group_writable_folder) {
                    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::group_write, fs::perms::none);
                }
            } else if (!error) {
                ADD_FAILURE() << "the plant was accepted";
            } else {
                EXPECT_NE(error->find(p.reason), std::string::npos) << *error;
            }
            (void)::chown(folder.c_str(), ::geteuid(), ::getegid());
            fs::remove_all(case_root);
        }
    }
    if (!not_made.empty()) GTEST_SKIP() << "some cases could not be made: " << *not_made.begin();
}

}  // namespace
}  // namespace tovik::games
