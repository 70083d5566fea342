// The launcher's own update: the swap scripts' texts, the start of the script with a spawner of
// the test's own, the update job against a loopback HTTPS server (nginx), the POSIX script run
// over folders of the test's own, and a whole update of a stand-in launcher that replaces itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "games/jobs.hpp"
#include "games/self_update.hpp"
#include "games/self_update_paths.hpp"
#include "games/swap_script.hpp"
#include "platform/process_info.hpp"
#include "platform/safe_files.hpp"
#include "platform/swap_script.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/games/test_signature.hpp"
#include "tests/support/temp_dir.hpp"

#ifdef TOVIK_PROBE_V1
#include <sodium.h>
#include <zip.h>

#include "games/package_crypto.hpp"
#include "tests/networking/https_server.hpp"
#endif

namespace tovik::games {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the whole file in binary, so "\r\n" comes back untouched. A file that cannot be opened
// gives an empty string and not an error, which lets the polling checks call this before the file
// exists.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole content and writes in binary, so the line ends land on disk as given. The
// parent folder must exist already; a failed open is not reported here and shows up later as
// missing content.
void write_file(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Waits until `done` holds, for at most `limit`.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 20s) {
    // The steady clock keeps the limit right when the system's wall clock is set during a wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it gets at least one try even with a limit
    // of zero. The limit is looked at between tries, so a slow `done` can overrun it.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Translated texts are compared in several tests of one process, so the bundles are installed on
// the first call and later calls find them in place.
void install_locale() {
    if (!locale::bundles_installed())
        (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
}

// 4294967295 is the largest 32-bit unsigned value; a script that printed the id as a signed number
// would show -1 here. The id has to match in both places: the filter that lists the process and
// the search through the list's output.
TEST(SwapScriptText, the_batch_script_is_the_fixed_text_with_the_process_id_twice_and_crlf_line_ends) {
    const std::string expected =
        "@echo off\r\n"
        "setlocal EnableDelayedExpansion\r\n"
        "set \"LOG=!TOVIK_SWAP_DIR!\\swap.log\"\r\n"
        ">\"!TOVIK_SWAP_DIR!\\swap.started\" echo ok\r\n"
        ">\"!LOG!\" echo [%DATE% %TIME%] swap iniciado, esperando o launcher fechar\r\n"
        ":wait\r\n"
        "\"%SystemRoot%\\System32\\tasklist.exe\" /FI \"PID eq 4294967295\" | \"%SystemRoot%\\System32\\find.exe\" "
        "\"4294967295\" >nul 2>&1\r\n"
        "if not errorlevel 1 (\r\n"
        "  \"%SystemRoot%\\System32\\PING.EXE\" -n 2 127.0.0.1 >nul\r\n"
        "  goto wait\r\n"
        ")\r\n"
        ">>\"!LOG!\" echo [%TIME%] launcher fechou, copiando\r\n"
        "\"%SystemRoot%\\System32\\Robocopy.exe\" \"!TOVIK_SWAP_STAGING!\" \"!TOVIK_SWAP_INSTALL!\" /E /IS /IT /R:10 "
        "/W:1 /NFL /NDL /NJH /NJS /NP >nul\r\n"
        "set RC=!ERRORLEVEL!\r\n"
        ">>\"!LOG!\" echo [%TIME%] robocopy saiu com !RC!\r\n"
        "if !RC! GEQ 8 (\r\n"
        "  >\"!TOVIK_SWAP_FAILED!\" echo !RC!\r\n"
        ") else (\r\n"
        "  rmdir /S /Q \"!TOVIK_SWAP_STAGING!\" >nul 2>&1\r\n"
        ")\r\n"
        "start \"\" \"!TOVIK_SWAP_EXE!\"\r\n"
        "endlocal\r\n"
        "del \"%~f0\" >nul 2>&1\r\n";
    EXPECT_EQ(windows_swap_script(4294967295u), expected);
    // A one-digit id shows that the number goes in without padding or a fixed width, which the
    // ten-digit id above could not reveal.
    const std::string small = windows_swap_script(7);
    EXPECT_NE(small.find("/FI \"PID eq 7\" | \"%SystemRoot%\\System32\\find.exe\" \"7\" >nul"), std::string::npos);
}

// The scripts get their paths through the TOVIK_SWAP_ variables, so no folder name ever becomes
// part of the script text. Neither may a script work out its folder from its own location, which
// is what the searches for %~dp0 and $0 rule out.
TEST(SwapScriptText, no_script_holds_a_path_of_its_own_only_the_process_id) {
    for (const std::string& text : {windows_swap_script(31337), posix_swap_script(31337)}) {
        EXPECT_EQ(text.find("%~dp0"), std::string::npos) << text;
        EXPECT_EQ(text.find("$0"), std::string::npos) << text;
        EXPECT_NE(text.find("31337"), std::string::npos) << text;
        // Every use of a path variable is quoted.
        for (std::size_t at = text.find("TOVIK_SWAP_"); at != std::string::npos; at = text.find("TOVIK_SWAP_", at + 1)) {
            // On the first line rfind finds no line end and returns npos; adding 1 wraps that to
            // 0, which is the start of the text.
            const std::size_t line_start = text.rfind('\n', at) + 1;
            const std::string_view before(text.data() + line_start, at - line_start);
            // An odd number of quotes before the variable means that it stands inside an open
            // pair. In the Robocopy line the staging variable has three quotes before it (the
            // program's two and its own opening one) and the install variable has five.
            EXPECT_EQ(std::count(before.begin(), before.end(), '"') % 2, 1) << text.substr(line_start, 80);
        }
    }
}

TEST(LauncherPackage, a_package_that_cannot_be_read_fails_with_the_systems_reason_in_the_translated_text) {
    install_locale();
    const fs::path dir = tovik::testing::make_temp_dir("launcher-package");
    ASSERT_FALSE(dir.empty());
    {
        // The explicit length of 10 counts P, K, the two control bytes, the space and "bytes". The
        // temporary stream is closed at the end of this statement, so the content is on disk
        // before the reads below.
        std::ofstream(dir / "launcher-update.pkg", std::ios::binary) << std::string("PK\x03\x04 bytes", 10);
    }
    fs::create_directories(dir / "a-folder.pkg");
    const std::string prefix = "Package not found: ";
    struct Case {
        const char* what;
        fs::path file;
        std::optional<std::string> reason;  // the whole reason when the system's text is known here
    };
    // The system's own words for a missing file, as the file layer passes them on on this system.
    const auto missing = ::platform::read_own_file(dir / "missing.pkg", 1 << 20);
    // The text of this error is the expected value of the first case, so the test cannot go on
    // without it.
    ASSERT_FALSE(missing);
    ASSERT_TRUE(missing.error().missing);
    // The expected reason is taken from the file layer at run time and not written out, since its
    // wording differs between systems. Where no reason is given, the loop checks just that there
    // is one.
    const Case cases[] = {
        {"no file", dir / "missing.pkg", missing.error().message},
        // Opens but cannot be read on Linux; is refused at the open on Windows.
        {"a folder of that name", dir / "a-folder.pkg", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = read_launcher_package(c.file, 1 << 20);
        ASSERT_FALSE(read) << c.what;
        const std::string& text = read.error();
        // The search from position 0 accepts the prefix at the very start alone. It is an ASSERT
        // because the substr below relies on the text being at least as long as the prefix.
        ASSERT_EQ(text.rfind(prefix, 0), 0u) << c.what << ": " << text;
        const std::string reason = text.substr(prefix.size());
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_EQ(reason.find("launcher package"), std::string::npos) << c.what << ": the system's text, not ours";
        if (c.reason) {
            EXPECT_EQ(reason, *c.reason) << c.what;
        }
    }
    const auto good = read_launcher_package(dir / "launcher-update.pkg", 1 << 20);
    ASSERT_TRUE(good);
    EXPECT_EQ(std::string(good->begin(), good->end()), std::string("PK\x03\x04 bytes", 10));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// start_swap_script with a spawner of the test's own, which records its calls and may answer
// for the script by writing the start marker.
class SwapStart : public ::testing::Test {
protected:
    // The variables are set before self_update_dir() is asked for, so that where the platform
    // follows them the folder is made below root_ and goes with it in TearDown.
    void SetUp() override {
        install_locale();
        env_.set("XDG_DATA_HOME", root_.string().c_str());
        env_.set("LOCALAPPDATA", root_.string().c_str());
        fs::create_directories(self_update_dir());
    }
    void TearDown() override {
        // With an error code the removals do not throw, so a script that was not written does not
        // turn the clean-up into a failure.
        std::error_code ec;
        // Windows keeps the launcher data folder where it is: the script written there goes too.
        fs::remove(self_update_dir() / platform::swap_script_name(), ec);
        fs::remove_all(root_, ec);
    }

    // One recorded spawner call. The paths are kept as a copy, since the reference handed to the
    // spawner need not outlive the call.
    struct Call {
        platform::SwapScriptPaths paths;
        std::uint32_t flags;
        std::string script;  // the script as it was on disk when the spawner ran
    };

    // Refuses the first `refusals` calls; then succeeds, writing the start marker when `answers`.
    SwapSpawner spawner(int refusals, bool answers) {
        // The lambda holds `this` and records into calls_, so it must not be used after the
        // fixture is gone. Refusals are counted through calls_ as well, so a test that makes
        // several spawners has to clear it between them.
        return [this, refusals, answers](const platform::SwapScriptPaths& paths,
                                         std::uint32_t flags) -> base::Result<void, std::string> {
            // The call is recorded before it is refused, so refused attempts are counted too. With
            // refusals = 1 the first call makes the size 1 and is refused as "refused 1"; the
            // second makes it 2 and succeeds.
            calls_.push_back({paths, flags, read_file(paths.folder / platform::swap_script_name())});
            if (static_cast<int>(calls_.size()) <= refusals)
                return base::unexpected("refused " + std::to_string(calls_.size()));
            // The marker is written before the spawner returns, so the wait that follows in
            // start_swap_script finds it without depending on a second thread.
            if (answers) write_file(paths.folder / "swap.started", "ok\r\n");
            return {};
        };
    }

    tovik::testing::EnvGuard env_;
    fs::path root_ = tovik::testing::make_temp_dir("swap-start");
    std::vector<Call> calls_;
};

TEST_F(SwapStart, the_script_is_written_started_with_its_paths_and_its_start_marker_taken) {
    const fs::path folder = self_update_dir();
    // Stands for a swap that failed earlier; the check further down expects it to be gone.
    write_file(swap_failed_marker_path(), "8\r\n");
    // The wait is an upper limit and not a delay: the marker is there at once, so the test
    // normally ends long before two seconds are over.
    const GameTimings fast{.swap_start_wait = 2s, .swap_start_poll = 10ms};
    auto started = start_swap_script(folder / "staging", root_ / "app", root_ / "app" / "launcher", fast,
                                     spawner(0, true));
    ASSERT_TRUE(started) << started.error();
    ASSERT_EQ(calls_.size(), 1u);
    const Call& call = calls_[0];
    EXPECT_EQ(call.flags, 0x9000200u);
    EXPECT_EQ(call.paths.folder, folder);
    EXPECT_EQ(call.paths.staging, folder / "staging");
    EXPECT_EQ(call.paths.install, root_ / "app");
    EXPECT_EQ(call.paths.exe, root_ / "app" / "launcher");
    EXPECT_EQ(call.paths.failed, swap_failed_marker_path());
    // The id in the script must be that of the process calling start_swap_script, because that is
    // the one whose end the script waits for.
    EXPECT_EQ(call.script, swap_script_text(platform::current_process_id()));
    // The marker of an earlier failed swap is gone before the script starts; its start marker once seen.
    EXPECT_FALSE(fs::exists(swap_failed_marker_path()));
    EXPECT_FALSE(fs::exists(folder / "swap.started"));
}

// A refusal by the spawner leads to one further attempt, with flags that differ from the first in
// the single bit 0x1000000. A start that succeeds but shows no marker is not attempted again, so
// the silent cases expect one call.
TEST_F(SwapStart, a_refused_start_is_tried_once_more_inside_the_job_and_a_script_that_never_shows_fails) {
    const GameTimings fast{.swap_start_wait = 300ms, .swap_start_poll = 10ms};
    // Taken through translate so that the expected text follows the installed language.
    const std::string no_start = locale::translate("launcher-update-error-start");
    const struct {
        const char* what;
        int refusals;
        bool answers;
        std::vector<std::uint32_t> flags;
        std::string error;  // empty: success
    } cases[] = {
        {"breakaway refused", 1, true, {0x9000200u, 0x8000200u}, ""},
        {"both refused", 2, true, {0x9000200u, 0x8000200u}, "refused 2"},
        {"started but silent", 0, false, {0x9000200u}, no_start},
        {"an old marker from before is not taken", 0, false, {0x9000200u}, no_start},
    };
    for (const auto& c : cases) {
        // The spawner decides by the size of calls_ whether to refuse, so entries left from the
        // case before would use up this case's refusals.
        calls_.clear();
        // The spawner of this case does not answer, so the old file is the only marker there is.
        // Success here would mean that start_swap_script took it for the new script's answer; it
        // has to clear it before it begins to wait.
        if (std::string_view(c.what).starts_with("an old marker"))
            write_file(self_update_dir() / "swap.started", "ok\r\n");
        const auto start = std::chrono::steady_clock::now();
        auto result = start_swap_script(self_update_dir() / "staging", root_, root_ / "launcher", fast,
                                        spawner(c.refusals, c.answers));
        std::vector<std::uint32_t> flags;
        for (const auto& call : calls_) flags.push_back(call.flags);
        // Comparing the whole list checks the number of attempts and their order together.
        EXPECT_EQ(flags, c.flags) << c.what;
        EXPECT_EQ(result ? std::string() : result.error(), c.error) << c.what;
        if (c.error == no_start) {
            // The error may come only after the full 300 ms; giving up sooner would report a
            // script that is merely slow to start as failed.
            EXPECT_GE(std::chrono::steady_clock::now() - start, fast.swap_start_wait) << c.what;
        }
    }
}

#ifndef _WIN32

// The POSIX script run by the shell over folders of the test's own; the "launcher" it starts again
// is a script that notes its argument count.
class PosixSwapScript : public ::testing::Test {
protected:
    void SetUp() override { prepare(); }
    // root_ is a folder inside the temporary one, so its parent is removed; removing root_ alone
    // would leave the outer folder behind.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_.parent_path(), ec);
    }
    // Fresh folders below the test's own, whose names hold what a shell would take apart unquoted.
    void prepare() {
        // SetUp calls this once and the first test calls it again for each case. Emptying root_
        // also removes the "restarted" file, which would otherwise satisfy the next case's wait
        // before its script had run.
        std::error_code ec;
        fs::remove_all(root_, ec);
        for (const fs::path& d : {folder_, staging_, install_}) fs::create_directories(d);
        // The note goes beside the script itself, found from $0, so it does not matter which
        // working folder the swap script starts it from.
        write_file(root_ / "restart.sh", "#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/restarted\"\n");
        fs::permissions(root_ / "restart.sh", fs::perms::owner_all);
        write_file(folder_ / "swap.sh", posix_swap_script(platform::current_process_id()));
        // The script gets its paths from the environment, which the shell started by run_script()
        // inherits from this process.
        env_.set("TOVIK_SWAP_DIR", folder_.string().c_str());
        env_.set("TOVIK_SWAP_STAGING", staging_.string().c_str());
        env_.set("TOVIK_SWAP_INSTALL", install_.string().c_str());
        env_.set("TOVIK_SWAP_EXE", (root_ / "restart.sh").string().c_str());
        env_.set("TOVIK_SWAP_FAILED", (folder_ / "swap_failed").string().c_str());
    }
    // Runs the script in the foreground and returns the status of std::system, which is 0 when the
    // shell ran and the script exited with 0.
    int run_script() {
        std::string quoted;
        // Inside single quotes a shell takes everything literally except the quote itself, so each
        // one is written as close, escaped quote, reopen: it's becomes 'it'\''s'. The folder name
        // contains such quotes, so the command would fall apart without this.
        for (char c : (folder_ / "swap.sh").string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return std::system(("/bin/sh '" + quoted + "'").c_str());
    }

    tovik::testing::EnvGuard env_;
    // The following members are built from this one, and members are initialised in the order of
    // their declaration, so root_, folder_ and staging_ must stay in this order.
    const fs::path root_ = tovik::testing::make_temp_dir("posix swap 'quoted' $HOME") / "in * it";
    const fs::path folder_ = root_ / "self update";
    const fs::path staging_ = folder_ / "staging";
    const fs::path install_ = root_ / "app folder";
};

// Staging is removed after a complete copy and kept after a failed one. In both cases the launcher
// is started again, so a failed update still leaves the user with a running program.
TEST_F(PosixSwapScript, a_good_copy_replaces_the_files_keeps_the_others_and_clears_staging_a_failed_one_marks_its_code) {
    const struct {
        const char* what;
        bool blocked;  // a folder of the staged file's name stands in the launcher folder
    } cases[] = {{"copy succeeds", false}, {"copy blocked by a folder", true}};
    for (const auto& c : cases) {
        prepare();
        write_file(install_ / "launcher", "old");
        write_file(install_ / "keep.txt", "mine");
        write_file(staging_ / "launcher", "#!/bin/sh\nnew\n");
        // The staged program is made executable so that the check on the installed copy can tell
        // whether the script carried the mode over.
        fs::permissions(staging_ / "launcher", fs::perms::owner_all);
        fs::create_directories(staging_ / "data");
        write_file(staging_ / "data" / "table.bin", "t");
        write_file(staging_ / "notes.txt", "n");
        if (c.blocked) {
            // A plain file cannot be copied over a folder, so this makes notes.txt fail whatever
            // rights the test runs with. The folder inside keeps it from being empty.
            fs::create_directories(install_ / "notes.txt" / "inside");
        }
        // The exit status is 0 for the blocked copy too; the failure is reported through the
        // swap_failed file.
        ASSERT_EQ(run_script(), 0) << c.what;
        ASSERT_TRUE(eventually([&] { return fs::exists(root_ / "restarted"); })) << c.what;
        EXPECT_EQ(read_file(root_ / "restarted"), "0\n") << c.what << ": started again without arguments";
        EXPECT_TRUE(fs::exists(folder_ / "swap.started")) << c.what;
        EXPECT_TRUE(fs::exists(folder_ / "swap.log")) << c.what;
        // The script removes its own file as part of the run.
        EXPECT_FALSE(fs::exists(folder_ / "swap.sh")) << c.what;
        EXPECT_EQ(read_file(install_ / "keep.txt"), "mine") << c.what;
        if (c.blocked) {
            // The marker holds the copy's exit code and ends in "\r\n" on this system too, the
            // same form that the batch script's echo gives it.
            EXPECT_EQ(read_file(folder_ / "swap_failed"), "1\r\n") << c.what;
            EXPECT_TRUE(fs::exists(staging_ / "launcher")) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(folder_ / "swap_failed")) << c.what;
            EXPECT_FALSE(fs::exists(staging_)) << c.what;
            EXPECT_EQ(read_file(install_ / "launcher"), "#!/bin/sh\nnew\n") << c.what;
            EXPECT_NE(fs::status(install_ / "launcher").permissions() & fs::perms::owner_exec, fs::perms::none);
            EXPECT_EQ(read_file(install_ / "data" / "table.bin"), "t") << c.what;
        }
    }
}

// The real start: the script runs in its own session and then waits for this process to end, which
// it learns from the lock this process now holds. Once the test ends it copies into a folder that
// is gone by then, which fails harmlessly.
TEST_F(PosixSwapScript, a_started_script_shows_that_it_runs_and_copies_nothing_while_the_launcher_lives) {
    write_file(staging_ / "launcher", "new");
    write_file(install_ / "launcher", "old");
    // prepare() has already written a script here. Removing it makes sure that the file and the
    // mode checked next come from write_swap_script.
    fs::remove(folder_ / "swap.sh");
    ASSERT_TRUE(platform::write_swap_script(folder_, posix_swap_script(platform::current_process_id())));
    EXPECT_EQ(fs::status(folder_ / "swap.sh").permissions(), fs::perms::owner_all);
    auto spawned = platform::spawn_swap_script(
        {folder_, staging_, install_, root_ / "restart.sh", folder_ / "swap_failed"}, 0x9000200u);
    ASSERT_TRUE(spawned) << spawned.error();
    ASSERT_TRUE(eventually([&] { return fs::exists(folder_ / "swap.started"); }, 10s));
    // The start marker comes before the wait, so the log is checked as well: only once the script
    // says that it is waiting does the pause below show that it holds back.
    ASSERT_TRUE(eventually([&] { return read_file(folder_ / "swap.log").find("waiting") != std::string::npos; }, 10s));
    // Something that must not happen cannot be polled for, so the script is given 1.5 seconds in
    // which a wrong copy or restart would show.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(read_file(install_ / "launcher"), "old");
    EXPECT_TRUE(fs::exists(staging_ / "launcher"));
    EXPECT_FALSE(fs::exists(root_ / "restarted"));
}

#endif  // !_WIN32

#ifdef TOVIK_PROBE_V1

// Packages as the release service publishes them: a ZIP archive with its release file, optionally
// encrypted, signed over its digest with the test key.
std::string sign(const Sha256Digest& digest) { return sign_with_test_key(digest); }

// Builds a sealed package: the nonce first, then the ciphertext with its tag at the end. The nonce
// is random, so the same archive gives different bytes each time, and digest and signature have to
// be made from this result and not from the archive.
std::string encrypt(const std::string& archive) {
    std::uint8_t key[32];
    std::size_t length = 0;
    const std::string b64 = TOVIK_TEST_CIPHER_KEY;
    EXPECT_EQ(sodium_base642bin(key, sizeof key, b64.data(), b64.size(), nullptr, &length, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    // Room for all three parts: the ciphertext is as long as the archive, and the combined form of
    // the cipher appends the tag to it.
    std::string sealed(package_nonce_size + archive.size() + package_tag_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(out, package_nonce_size);
    // The nonce is read from the front of the buffer, so it must be filled before this call. No
    // additional data is bound to the message, hence the null pointer and the 0.
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + package_nonce_size, nullptr,
                                               reinterpret_cast<const unsigned char*>(archive.data()), archive.size(),
                                               nullptr, 0, nullptr, out, key);
    return sealed;
}

// An archive of (name, content) entries, stored without compression; executables are 0755.
std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the archive gives up its hold on the source. This extra reference keeps the source
    // alive, so the finished bytes can be read back after zip_close.
    zip_source_keep(source);
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries) {
        // The last argument 0 leaves the memory with the caller: libzip reads it when the archive
        // is closed, so the entries must stay unchanged until then. The loop takes them by
        // reference for that reason.
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0) << name;
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        // For Unix entries the upper 16 bits of the attributes hold the file mode. 0100755 is a
        // regular file with rwxr-xr-x, and the shift turns it into 0x81ED0000. Each entry gets
        // this mode, data files included.
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         (0100755u) << 16);
    }
    // The entries are written into the source here, not when they are added, so the size and the
    // bytes can be read only after this call.
    EXPECT_EQ(zip_close(archive), 0);
    zip_source_open(source);
    // The length is found by seeking to the end; the second seek goes back to the start, without
    // which the read would return nothing.
    zip_source_seek(source, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(source);
    zip_source_seek(source, 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    zip_source_read(source, bytes.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(source);
    // Gives back the reference taken by zip_source_keep, the last one left.
    zip_source_free(source);
    zip_error_fini(&error);
    return bytes;
}

// The values are put into the JSON without escaping, so they must hold no quotes or backslashes.
std::string release_file(const std::string& component, const std::string& version, const std::string& exe) {
    return R"({"component":")" + component + R"(","arch":"x64","version":")" + version + R"(","exe":")" + exe +
           R"("})";
}

// A body without a stated length (server-side includes drop it).
const char* kServerConfig = R"(
location = /unsized.pkg { ssi on; ssi_types *; }
)";

// What one run of the job reported. An empty error means success, but it is also the value before
// any result has arrived, so tests check that `finished` is 1 before they look at the error.
struct Report {
    std::vector<float> progress;
    std::optional<std::string> error;
    int finished = 0;
};

// The update job in this process against the loopback server; the spawner answers for a script.
class LauncherUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        install_locale();
        env_.set("XDG_DATA_HOME", root_.string().c_str());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // A release of `body` served at `name`, its release file naming `component` and `exe`.
    ManifestRelease publish(const std::string& name, const std::string& component, const std::string& exe,
                            bool encrypted) {
        const std::string archive = zip_archive({{"tovik-release.json", release_file(component, "2.0.0", exe)},
                                                 {exe, "#!/bin/sh\necho new\n"},
                                                 {"lib/data.bin", std::string(200 * 1024, 'd')}});
        const std::string body = encrypted ? encrypt(archive) : archive;
        server_.put(name, body);
        // The digest covers the body as it is served, after any encryption, and the signature is
        // made over that same digest. Tests that want a mismatch change the returned release
        // afterwards.
        const Sha256Digest digest =
            sha256(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
        ManifestRelease r;
        r.version = "2.0.0";
        r.url = server_.base() + "/" + name;
        r.sha256 = hex_digest(digest);
        r.exe = exe;
        r.signature = sign(digest);
        r.size = body.size();
        r.encrypted = encrypted;
        return r;
    }

    // Runs the job on a thread of its own and collects its messages here until the channel closes.
    // The release is taken by value because it is moved into the job.
    Report run(ManifestRelease r) {
        auto [tx, rx] = engine::channel<GameTaskMessage>();
        LauncherUpdateJob job{tx, std::move(r), false, GameTimings{.swap_start_wait = 2s, .swap_start_poll = 10ms},
                              server_.ca(),
                              [this](const platform::SwapScriptPaths& paths, std::uint32_t) {
                                  // This runs while the job does, possibly on the worker thread.
                                  // The tests read spawned_ after run() has joined the worker, so
                                  // it needs no lock.
                                  spawned_.push_back(paths);
                                  // Without this marker the job would wait out the two seconds and
                                  // report that the script did not start.
                                  write_file(paths.folder / "swap.started", "ok\r\n");
                                  return base::Result<void, std::string>();
                              }};
        // The job has its own copy of the sender. This one must go, or the channel would stay open
        // after the worker ends and the loop below would wait for ever.
        tx = engine::Sender<GameTaskMessage>(nullptr);
        std::thread worker(run_launcher_update, std::move(job));
        Report report;
        // The loop runs to the close of the channel and does not stop at the finish message, so a
        // second finish or a late progress message is noticed.
        while (auto message = rx.recv()) {
            if (auto* p = std::get_if<task::LauncherUpdateProgress>(&*message)) {
                report.progress.push_back(p->fraction);
            } else if (auto* f = std::get_if<task::LauncherUpdateFinished>(&*message)) {
                report.error = f->error;
                ++report.finished;
            } else {
                // Records the failure without leaving the function; returning here would destroy a
                // thread that has not been joined, which ends the program.
                ADD_FAILURE() << "unexpected message";
            }
        }
        worker.join();
        return report;
    }

    tovik::testing::EnvGuard env_;
    fs::path root_ = tovik::testing::make_temp_dir("launcher-update");
    tovik::testing::HttpsServer server_{kServerConfig};
    std::vector<platform::SwapScriptPaths> spawned_;
    // The job compares the release with the running executable, which here is the test program, so
    // a package meant to be accepted has to carry this name.
    const std::string own_name_ = platform::executable_path()->filename().string();
};

// The three cases cover the body's form and what is known of its length. With neither a stated
// length nor a size in the release there is no total to take a fraction of, so no progress is
// expected.
TEST_F(LauncherUpdate, a_good_package_is_staged_and_handed_to_the_script_with_the_launchers_own_paths) {
    const struct {
        const char* what;
        const char* served_as;
        bool encrypted, upper_case_digest, zero_size, progress;
    } cases[] = {
        {"plain, stated length", "l.pkg", false, false, false, true},
        {"encrypted, upper-case digest", "l.pkg", true, true, false, true},
        {"no stated length and no size", "unsized.pkg", false, false, true, false},
    };
    for (const auto& c : cases) {
        spawned_.clear();
        // What an earlier attempt left behind goes first.
        fs::create_directories(staging_dir() / "old");
        write_file(staging_dir() / "old" / "stale.txt", "x");
        ManifestRelease r = publish(c.served_as, "launcher", own_name_, c.encrypted);
        // Hex digits may come in either case, so a digest in capitals must still match the
        // package.
        if (c.upper_case_digest)
            std::transform(r.sha256.begin(), r.sha256.end(), r.sha256.begin(),
                           [](char ch) { return static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); });
        if (c.zero_size) r.size = 0;
        const Report report = run(r);
        ASSERT_EQ(report.finished, 1) << c.what;
        ASSERT_FALSE(report.error) << c.what << ": " << *report.error;
        if (c.progress) {
            ASSERT_FALSE(report.progress.empty()) << c.what;
            EXPECT_EQ(report.progress.back(), 1.0f) << c.what;
            // Equal neighbours pass this check; what it rules out is progress that runs backwards.
            EXPECT_TRUE(std::is_sorted(report.progress.begin(), report.progress.end())) << c.what;
        } else {
            EXPECT_TRUE(report.progress.empty()) << c.what;
        }
        ASSERT_EQ(spawned_.size(), 1u) << c.what;
        // The install folder is the one that holds the test program. The spawner only records the
        // call, so nothing is copied into it.
        const fs::path exe = *platform::executable_path();
        EXPECT_EQ(spawned_[0].staging, staging_dir()) << c.what;
        EXPECT_EQ(spawned_[0].install, exe.parent_path()) << c.what;
        EXPECT_EQ(spawned_[0].exe, exe) << c.what;
        // No script runs here to copy and clear the staging folder, so the unpacked files can be
        // looked at where the job left them.
        EXPECT_EQ(read_file(staging_dir() / own_name_), "#!/bin/sh\necho new\n") << c.what;
        EXPECT_NE(fs::status(staging_dir() / own_name_).permissions() & fs::perms::owner_exec, fs::perms::none);
        EXPECT_EQ(fs::file_size(staging_dir() / "lib" / "data.bin"), 200u * 1024) << c.what;
        // The release file describes the package and is not part of the program, so it must not be
        // left where the script would copy it into the install folder.
        EXPECT_FALSE(fs::exists(staging_dir() / "tovik-release.json")) << c.what;
        EXPECT_FALSE(fs::exists(staging_dir() / "old")) << c.what;
        EXPECT_FALSE(fs::exists(self_update_dir() / "launcher-update.pkg")) << c.what;
        EXPECT_FALSE(fs::exists(self_update_dir() / "swap.started")) << c.what;
    }
}

// The wrong-digest case follows one that leaves no staging folder, yet it expects one, so the job
// makes that folder before it has checked the download. The flags at the end of each case state
// what is on disk after the failure.
TEST_F(LauncherUpdate, a_package_that_is_not_the_launchers_fails_before_any_script_starts) {
    const std::string mismatch = locale::translate("install-error-release-mismatch");
    const std::string wrong_package = locale::translate("launcher-update-error-package");
    const std::string corrupted = locale::translate("install-error-corrupted");
    // Translated with an empty reason, which gives the beginning shared by all download failures;
    // the server's own reason follows it.
    const std::string download = locale::translate("install-error-download", {{"error", std::string()}});
    const struct {
        const char* what;
        std::string component, exe;
        std::string sha256, url_path;  // empty: the package's own
        std::string error;             // the whole text, or its beginning for a download failure
        bool staging_kept, package_kept;
    } cases[] = {
        {"the game's component", "game", own_name_, "", "", mismatch, true, true},
        {"another executable than the running one", "launcher", "other-launcher", "", "", wrong_package, false, false},
        {"wrong digest", "launcher", own_name_, std::string(64, 'a'), "", corrupted, true, false},
        {"not served", "launcher", own_name_, "", "/missing.pkg", download, true, false},
    };
    for (const auto& c : cases) {
        ManifestRelease r = publish("l.pkg", c.component, c.exe, false);
        if (!c.sha256.empty()) r.sha256 = c.sha256;
        if (!c.url_path.empty()) r.url = server_.base() + c.url_path;
        const Report report = run(r);
        ASSERT_EQ(report.finished, 1) << c.what;
        ASSERT_TRUE(report.error) << c.what;
        EXPECT_TRUE(report.error->starts_with(c.error)) << c.what << ": " << *report.error;
        // spawned_ is not cleared between the cases, so a start in an earlier one would show here
        // as well.
        EXPECT_TRUE(spawned_.empty()) << c.what;
        EXPECT_EQ(fs::exists(staging_dir()), c.staging_kept) << c.what;
        EXPECT_EQ(fs::exists(self_update_dir() / "launcher-update.pkg"), c.package_kept) << c.what;
        // The first case keeps its package, and the second expects none, so each case starts
        // without one.
        fs::remove(self_update_dir() / "launcher-update.pkg");
    }
}

// A server that sends more than the release's size: the transfer ends there, and no partial
// package is left to take the disk.
TEST_F(LauncherUpdate, a_body_longer_than_the_release_size_ends_the_transfer_and_leaves_no_package) {
    // The figures passed in are arbitrary: just the first ten characters are compared, so the real
    // byte counts in the message do not matter.
    const std::string incomplete =
        locale::translate("install-error-incomplete", {{"received", 0.0}, {"total", 0.0}}).substr(0, 10);
    for (const char* served_as : {"l.pkg", "unsized.pkg"}) {
        SCOPED_TRACE(served_as);
        ManifestRelease r = publish(served_as, "launcher", own_name_, false);
        // Half the true size makes either body too long. One is served with its length stated; for
        // the other the excess can show only while the bytes arrive.
        r.size /= 2;
        const Report report = run(r);
        ASSERT_EQ(report.finished, 1);
        ASSERT_TRUE(report.error);
        EXPECT_TRUE(report.error->starts_with(incomplete)) << *report.error;
        EXPECT_TRUE(spawned_.empty());
        EXPECT_FALSE(fs::exists(self_update_dir() / "launcher-update.pkg"));
    }
}

// A whole update: a stand-in launcher (version 1) in a folder of its own updates itself from the
// loopback server and exits; the script copies version 2 over it and starts it, and each start
// notes its version. A folder in the way of one staged file makes the copy fail instead. A release
// may name a Windows executable and carry the program under that name and the running one's: the
// copy started again must run all the same.
TEST_F(LauncherUpdate, a_stand_in_launcher_replaces_itself_and_a_blocked_copy_leaves_its_code_for_the_next_start) {
    // The macros name the two built probe programs. A missing file reads as empty text, which the
    // checks below turn into a clear failure before anything is installed.
    const std::string v1 = read_file(TOVIK_PROBE_V1);
    const std::string v2 = read_file(TOVIK_PROBE_V2);
    ASSERT_FALSE(v1.empty());
    ASSERT_FALSE(v2.empty());
    const struct {
        const char* what;
        bool blocked;
        const char* manifest_exe;  // the program is always carried under the running one's name too
    } cases[] = {
        {"copy succeeds", false, "tovik_launcher"},
        {"copy blocked", true, "tovik_launcher"},
        {"a release that names a Windows executable", false, "tovik_launcher.exe"},
    };
    for (const auto& c : cases) {
        // Each case has its own install folder and note file, so no output of an earlier case can
        // satisfy a later one. The names hold spaces, which the script has to cope with.
        const fs::path install = root_ / (std::string(c.what) + " app");
        const fs::path out = root_ / (std::string(c.what) + ".txt");
        fs::create_directories(install);
        write_file(install / "tovik_launcher", v1);
        fs::permissions(install / "tovik_launcher", fs::perms::owner_all);
        write_file(install / "keep.txt", "mine");
        if (c.blocked) fs::create_directories(install / "notes.txt" / "inside");

        std::vector<std::pair<std::string, std::string>> entries = {
            {"tovik-release.json", release_file("launcher", "2.0.0", c.manifest_exe)},
            {"tovik_launcher", v2},
            {"notes.txt", "new notes"}};
        // Added only when the names differ; otherwise the archive would be given the same entry
        // twice.
        if (std::string_view(c.manifest_exe) != "tovik_launcher") entries.emplace_back(c.manifest_exe, v2);
        const std::string archive = zip_archive(entries);
        server_.put("probe.pkg", archive);
        const Sha256Digest digest =
            sha256(std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()));
        // The probe takes its whole input from the environment. It also inherits the data folder
        // set in SetUp, so it stages its update where this test looks for it, and version 2 needs
        // TOVIK_PROBE_OUT to note its start.
        env_.set("TOVIK_PROBE_OUT", out.string().c_str());
        env_.set("TOVIK_PROBE_URL", (server_.base() + "/probe.pkg").c_str());
        env_.set("TOVIK_PROBE_SHA256", hex_digest(digest).c_str());
        env_.set("TOVIK_PROBE_SIGNATURE", sign(digest).c_str());
        env_.set("TOVIK_PROBE_CA", server_.ca().c_str());
        env_.set("TOVIK_PROBE_EXE", c.manifest_exe);

        // Returns once version 1 has ended; its exit code is 0 only when the update was staged.
        // The swap itself happens afterwards, in the script that outlives it.
        ASSERT_EQ(std::system(("'" + (install / "tovik_launcher").string() + "'").c_str()), 0)
            << c.what << ": " << read_file(out);
        // Both conditions are needed: version 2 has noted its start, and the script has removed
        // itself and so has no more use for the folders that the next case works with.
        ASSERT_TRUE(eventually([&] {
            return read_file(out).find("version 2\n") != std::string::npos &&
                   !fs::exists(self_update_dir() / "swap.sh");
        }, 60s)) << c.what << ": " << read_file(out) << read_file(self_update_dir() / "swap.log");
        EXPECT_EQ(read_file(out), "version 1\nupdate staged\nversion 2\n") << c.what;
        // This holds for the blocked case too: notes.txt alone cannot be copied, and the copy
        // carries on with the other files, so the new program is in place even though the swap
        // counts as failed.
        EXPECT_EQ(read_file(install / "tovik_launcher"), v2) << c.what;
        EXPECT_NE(fs::status(install / "tovik_launcher").permissions() & fs::perms::owner_exec, fs::perms::none)
            << c.what;
        EXPECT_EQ(read_file(install / "keep.txt"), "mine") << c.what;
        if (c.blocked) {
            EXPECT_EQ(read_file(swap_failed_marker_path()), "1\r\n") << c.what;
            EXPECT_TRUE(fs::exists(staging_dir() / "tovik_launcher")) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(swap_failed_marker_path())) << c.what;
            EXPECT_FALSE(fs::exists(staging_dir())) << c.what;
            EXPECT_EQ(read_file(install / "notes.txt"), "new notes") << c.what;
            // In the third case this is the second copy, under the name the release gives; in the
            // first it is the launcher itself.
            EXPECT_NE(fs::status(install / c.manifest_exe).permissions() & fs::perms::owner_exec, fs::perms::none)
                << c.what;
        }
        // Clears the code left by the blocked copy, so that the case after it starts without a
        // marker.
        fs::remove(swap_failed_marker_path());
    }
}

#endif  // TOVIK_PROBE_V1

}  // namespace
}  // namespace tovik::games
