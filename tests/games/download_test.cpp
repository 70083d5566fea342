// The game package's download from a real HTTPS server on loopback (nginx with a throw-away
// authority) into a downloads folder of the test's own: what reaches the game library, and what is
// left on disk, for packages that pass and for transfers that fail in each way the server allows.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "games/download.hpp"
#include "games/jobs.hpp"
#include "games/package_crypto.hpp"
#include "tests/games/small_tmpfs.hpp"
#include "tests/networking/https_server.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/games/test_signature.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik::games {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tovik::testing::HttpsServer;

// A paced body without a stated length (server-side includes drop it), a body that nginx trickles out
// at one byte a second after its first bytes, and one paced so that its transfer takes about a
// second.
const char* kServerConfig = R"(
location = /unsized.zip { ssi on; ssi_types *; limit_rate 300k; }
location = /stall.zip { limit_rate_after 2000; limit_rate 1; }
location = /paced.zip { limit_rate 300k; }
location = /huge-unsized.zip { ssi on; ssi_types *; }
)";

// Makes the package body: 300 KiB that look random but come from a fixed seed, so digest and
// signature are the same in each run. At the server's limit of 300k a second these 307200 bytes
// take about one second, which the tests on paced transfers rely on.
std::vector<std::uint8_t> package_bytes() {
    std::vector<std::uint8_t> bytes(300 * 1024);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after a few steps.
        // The multiplication wraps on purpose, which is well defined for an unsigned type.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

std::string from_bytes(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string sign(const Sha256Digest& digest) { return sign_with_test_key(digest); }

// Filling the error placeholder with nothing leaves the fixed start of the text. Tests compare
// with starts_with, since what follows is a description they do not fix in advance.
std::string prefix(const char* key) { return locale::translate(key, {{"error", std::string()}}); }

// What one run of the job sent. The result is a path on success and a shown text on failure. A
// later result would overwrite an earlier one, so the count is kept beside it to catch a job that
// finishes twice.
struct Report {
    std::vector<float> progress;
    std::optional<std::variant<fs::path, std::string>> finished;
    int finished_count = 0;
    std::chrono::steady_clock::duration took{};
};

// Each test gets its own server, data folder and environment. A test takes a release that passes,
// spoils one thing in it, lets run() drive the job to its end, and then looks at the report and at
// what downloads() still lists.
class Download : public ::testing::Test {
protected:
    void SetUp() override {
        // The bundles belong to the whole process, so the first test to get here installs them and
        // later ones find them in place.
        if (!locale::bundles_installed())
            (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
        // This must be set before downloads_dir() is asked for: it moves the folder to
        // Tovik/downloads under root_, away from the user's own data.
        env_.set("XDG_DATA_HOME", root_.string().c_str());
        // The same bytes stand under each name; only the server's rules for the path differ, so
        // one digest and one signature fit all of them.
        for (const char* name : {"pkg.zip", "unsized.zip", "stall.zip", "paced.zip"})
            server_->put(name, from_bytes(bytes_));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // A release that passes each check as it stands. The signature is made over the raw digest,
    // while the sha256 field carries the same digest as hex text.
    ManifestRelease release(const std::string& path) const {
        ManifestRelease r;
        r.version = "1.2.0";
        r.url = server_->base() + path;
        r.sha256 = hex_digest(digest_);
        r.exe = "ulmora-client.exe";
        r.signature = sign(digest_);
        r.arch = "x64";
        r.size = bytes_.size();
        return r;
    }

    // Runs the job on a thread of its own, as the launcher does, and collects what it sends.
    Report run(ManifestRelease r, GameTimings timings = {}, std::function<void()> while_running = {}) {
        auto [tx, rx] = engine::channel<GameTaskMessage>();
        DownloadJob job{tx, std::move(r), false, timings, server_ ? server_->ca() : std::string()};
        // The job holds its own copy of the sender. Giving up this one makes the job's the last,
        // so recv() comes back empty when the job is done; with it kept, the loop below would wait
        // forever.
        tx = engine::Sender<GameTaskMessage>(nullptr);
        const auto start = std::chrono::steady_clock::now();
        std::thread worker(run_download_task, std::move(job));
        Report report;
        bool acted = false;
        while (auto message = rx.recv()) {
            if (auto* p = std::get_if<task::DownloadProgress>(&*message)) {
                report.progress.push_back(p->fraction);
                // The hook runs once, at the first progress message, when the body is known to be
                // arriving. It runs on the test's thread while the job goes on.
                if (while_running && !acted) {
                    acted = true;
                    while_running();
                }
            } else if (auto* f = std::get_if<task::DownloadFinished>(&*message)) {
                report.finished = f->result;
                ++report.finished_count;
            } else {
                ADD_FAILURE() << "unexpected message";
            }
        }
        worker.join();
        report.took = std::chrono::steady_clock::now() - start;
        return report;
    }

    std::vector<std::string> downloads() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code a missing folder reads as an empty list, so an empty result means no
        // folder or nothing in it. The names are sorted because a folder is listed in no fixed
        // order.
        for (const auto& e : fs::directory_iterator(downloads_dir(), ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are initialised in the order they are declared, so bytes_ has to stay above digest_,
    // which is computed from it.
    const std::vector<std::uint8_t> bytes_ = package_bytes();
    const Sha256Digest digest_ = sha256(bytes_);
    tovik::testing::EnvGuard env_;
    fs::path root_ = tovik::testing::make_temp_dir("download");
    // Optional so that a test can stop the server in the middle of a transfer by resetting it.
    std::optional<HttpsServer> server_{std::in_place, kServerConfig};
};

// A file that cannot be opened reads as an empty string, which then fails the comparison with the
// expected bytes.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PackageNames, the_version_is_made_file_safe_and_the_transfer_ends_in_zip_part) {
    ManifestRelease r;
    r.version = "2.0 beta+7/é";
    r.arch = "arm64";
    // The dots, letters and digits stay. Space and plus become one underscore each, and the slash
    // with the two bytes of the last letter gives the three at the end. A slash left in would make
    // the version name a subfolder.
    const fs::path package = package_path("downloads", r);
    // The two bytes of 'é' are two characters that are not ASCII letters.
    EXPECT_EQ(package, fs::path("downloads") / "ulmora-2.0_beta_7___-arm64.zip");
    EXPECT_EQ(partial_path(package), fs::path("downloads") / "ulmora-2.0_beta_7___-arm64.zip.part");
}

TEST(PackageNames, digests_match_regardless_of_letter_case_but_not_of_length) {
    EXPECT_TRUE(digest_matches("00ab", "00AB"));
    EXPECT_FALSE(digest_matches("00ab", "00ab "));
    EXPECT_FALSE(digest_matches("00ab", "00ac"));
}

TEST_F(Download, packages_that_pass_are_kept_under_their_name_with_progress_ending_at_one) {
    // A size of 0 stands for a manifest that states none: completeness is then not checked, and
    // the digest and signature alone decide.
    const struct {
        const char* what;
        std::string path;
        std::uint64_t size;
        bool upper_case_digest;
        std::string version;
    } cases[] = {
        {"stated length", "/pkg.zip", bytes_.size(), false, "1.2.0"},
        {"no stated length and no size", "/unsized.zip", 0, false, "1.2.0"},
        {"upper-case digest, space and plus in the version", "/pkg.zip", bytes_.size(), true, "1.2 rc+1"},
    };
    for (const auto& c : cases) {
        auto r = release(c.path);
        r.size = c.size;
        r.version = c.version;
        if (c.upper_case_digest)
            std::transform(r.sha256.begin(), r.sha256.end(), r.sha256.begin(),
                           [](char ch) { return static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); });
        const Report report = run(r);
        ASSERT_EQ(report.finished_count, 1) << c.what;
        auto* path = std::get_if<fs::path>(&*report.finished);
        ASSERT_NE(path, nullptr) << c.what << ": " << std::get<std::string>(*report.finished);
        EXPECT_EQ(*path, package_path(root_ / "Tovik" / "downloads", r)) << c.what;
        EXPECT_EQ(read_file(*path), from_bytes(bytes_)) << c.what;
        // Exactly one name in the folder also shows that no .part file was left beside the
        // package.
        EXPECT_EQ(downloads(), std::vector<std::string>{path->filename().string()}) << c.what;
        ASSERT_FALSE(report.progress.empty()) << c.what;
        EXPECT_EQ(report.progress.back(), 1.0f) << c.what;
        EXPECT_TRUE(std::all_of(report.progress.begin(), report.progress.end(), [](float f) { return f <= 1.0f; }));
        if (c.size == 0) {
            EXPECT_EQ(report.progress.size(), 1u) << c.what << ": nothing to measure progress by";
        }
        // The first two cases share version and architecture, and so the file name. Left in place,
        // the first package would be reported at once in the second case and nothing would be
        // transferred.
        fs::remove(*path);
    }
}

TEST_F(Download, an_earlier_download_that_matches_is_reported_at_once_without_the_network) {
    auto r = release("/pkg.zip");
    r.url = "https://127.0.0.1:1/pkg.zip";  // nothing listens there
    fs::create_directories(downloads_dir());
    const fs::path package = package_path(downloads_dir(), r);
    // The stream is a temporary, closed at the end of this statement, so the whole package is on
    // disk before the job looks for it.
    std::ofstream(package, std::ios::binary) << from_bytes(bytes_);

    const Report report = run(r);
    ASSERT_EQ(report.finished_count, 1);
    ASSERT_NE(std::get_if<fs::path>(&*report.finished), nullptr) << std::get<std::string>(*report.finished);
    EXPECT_EQ(std::get<fs::path>(*report.finished), package);
    EXPECT_TRUE(report.progress.empty());
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(Download, an_earlier_download_without_a_valid_signature_is_replaced_and_the_new_one_refused) {
    // First no signature at all, then one made with the same key but over another digest. The
    // bytes match the manifest's digest both times, so the signature is the only reason to refuse.
    for (const std::optional<std::string>& signature :
         {std::optional<std::string>{}, std::optional(sign(Sha256Digest{}))}) {
        auto r = release("/pkg.zip");
        r.signature = signature;
        fs::create_directories(downloads_dir());
        std::ofstream(package_path(downloads_dir(), r), std::ios::binary) << from_bytes(bytes_);

        const Report report = run(r);
        ASSERT_EQ(report.finished_count, 1);
        ASSERT_NE(std::get_if<std::string>(&*report.finished), nullptr);
        EXPECT_EQ(std::get<std::string>(*report.finished), locale::translate("install-error-signature"));
        EXPECT_TRUE(downloads().empty()) << "neither the old package nor the new transfer is kept";
    }
    EXPECT_EQ(server_->requests(2).size(), 2u) << "each refused package was downloaded again";
}

TEST_F(Download, failed_checks_and_requests_leave_nothing_behind) {
    // The received and total counts in the text are passed as doubles. For the short case they are
    // 307200 of 307210, for the long ones 307200 of 307190.
    const auto n = static_cast<double>(bytes_.size());
    const struct {
        const char* what;
        std::string path;
        std::uint64_t size;
        std::string sha256;
        std::string expected;  // the whole text, or the start of one with the client's description
        bool whole;
    } cases[] = {
        {"short", "/pkg.zip", bytes_.size() + 10, hex_digest(digest_),
         locale::translate("install-error-incomplete", {{"received", n}, {"total", n + 10}}), true},
        {"long", "/pkg.zip", bytes_.size() - 10, hex_digest(digest_),
         locale::translate("install-error-incomplete", {{"received", n}, {"total", n - 10}}), true},
        // Without a stated length progress follows the size, and more bytes than it never show as more
        // than the whole.
        {"long, no stated length", "/unsized.zip", bytes_.size() - 10, hex_digest(digest_),
         locale::translate("install-error-incomplete", {{"received", n}, {"total", n - 10}}), true},
        {"wrong digest", "/pkg.zip", bytes_.size(), hex_digest(Sha256Digest{}),
         locale::translate("install-error-corrupted"), true},
        {"not found", "/nothing.zip", bytes_.size(), hex_digest(digest_), prefix("install-error-download"), false},
    };
    for (const auto& c : cases) {
        auto r = release(c.path);
        r.size = c.size;
        // For the wrong digest only this field is changed: size and signature still fit the bytes,
        // and the text expected is that of a corrupted package.
        r.sha256 = c.sha256;
        const Report report = run(r);
        ASSERT_EQ(report.finished_count, 1) << c.what;
        auto* text = std::get_if<std::string>(&*report.finished);
        ASSERT_NE(text, nullptr) << c.what;
        if (c.whole)
            EXPECT_EQ(*text, c.expected) << c.what;
        else
            EXPECT_TRUE(text->starts_with(c.expected)) << c.what << ": " << *text;
        EXPECT_TRUE(downloads().empty()) << c.what;
        // Ten bytes too many would read as 307200 / 307190, just above one, if the fraction were
        // not capped.
        EXPECT_TRUE(std::all_of(report.progress.begin(), report.progress.end(), [](float f) { return f <= 1.0f; }))
            << c.what;
    }
}

TEST_F(Download, a_plain_http_address_is_refused_before_anything_is_made) {
    auto r = release("/pkg.zip");
    r.url = "http://127.0.0.1:1/pkg.zip";
    const Report report = run(r);
    ASSERT_EQ(report.finished_count, 1);
    EXPECT_EQ(std::get<std::string>(*report.finished),
              locale::translate("install-error-insecure-url", {{"url", r.url}}));
    // The address is checked before the folder is created, so a refused release leaves no trace on
    // disk.
    EXPECT_FALSE(fs::exists(downloads_dir()));
}

TEST_F(Download, a_connection_dropped_mid_body_is_a_lost_connection_and_leaves_nothing) {
    // The release and the authority are both read from server_ before the transfer starts, so
    // nothing in run() touches it after the reset. At the first progress message most of the
    // one-second body should still be due.
    const Report report = run(release("/paced.zip"), {}, [&] { server_.reset(); });
    ASSERT_EQ(report.finished_count, 1);
    auto* text = std::get_if<std::string>(&*report.finished);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->starts_with(prefix("install-error-connection-lost"))) << *text;
    EXPECT_TRUE(downloads().empty());
}

TEST_F(Download, a_stalled_body_ends_by_the_low_speed_limit_as_a_lost_connection) {
    GameTimings t;
    // The server sends one byte a second after the first 2000, far below 100, so one second of
    // that ends the transfer. The lowered limits keep the test short.
    t.download_low_speed_bytes = 100;
    t.download_low_speed_time = 1s;
    const Report report = run(release("/stall.zip"), t);
    ASSERT_EQ(report.finished_count, 1);
    auto* text = std::get_if<std::string>(&*report.finished);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->starts_with(prefix("install-error-connection-lost"))) << *text;
    EXPECT_TRUE(downloads().empty());
}

TEST_F(Download, progress_comes_at_most_once_per_period_and_rises) {
    const Report report = run(release("/paced.zip"));
    ASSERT_NE(std::get_if<fs::path>(&*report.finished), nullptr) << std::get<std::string>(*report.finished);
    ASSERT_GE(report.progress.size(), 3u) << "a transfer of about a second reports on the way";
    EXPECT_TRUE(std::is_sorted(report.progress.begin(), report.progress.end()));
    // Every message but the closing 1.0 needs a period of its own since the transfer began.
    const auto periods = report.took / GameTimings{}.download_progress_period;
    // The clock starts before the worker does, so the periods counted are never fewer than the
    // transfer had. A run of five and a half periods allows five messages and the closing one.
    EXPECT_LE(static_cast<long>(report.progress.size()) - 1, static_cast<long>(periods));
}

TEST_F(Download, progress_follows_the_stated_length_and_completeness_the_manifest_size) {
    auto r = release("/paced.zip");
    // The manifest asks for 614400 bytes while the server states and sends 307200. Against the
    // stated length progress nears one; against the manifest's size it could not pass 0.5, so 0.6
    // tells the two apart.
    r.size = 2 * bytes_.size();
    const Report report = run(r);
    ASSERT_EQ(report.finished_count, 1);
    const auto n = static_cast<double>(bytes_.size());
    EXPECT_EQ(std::get<std::string>(*report.finished),
              locale::translate("install-error-incomplete", {{"received", n}, {"total", 2 * n}}));
    ASSERT_FALSE(report.progress.empty());
    EXPECT_GT(report.progress.back(), 0.6f) << "measured against the size, the body would read as half of it";
    EXPECT_TRUE(downloads().empty());
}

// The partial file is made new: a link or a second name of a file outside planted under its name
// is refused before a byte comes, and the file outside keeps its bytes.
TEST_F(Download, a_link_planted_at_the_partial_file_is_refused_and_its_target_keeps_its_bytes) {
    const fs::path outside = root_ / "outside.txt";
    std::ofstream(outside) << "precious";
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        // The release itself is valid, so the planted name is the only thing that can make the job
        // fail.
        const auto r = release("/pkg.zip");
        fs::create_directories(downloads_dir());
        const fs::path partial = partial_path(package_path(downloads_dir(), r));
        if (hard)
            fs::create_hard_link(outside, partial);
        else
            fs::create_symlink(outside, partial);
        const Report report = run(r);
        ASSERT_EQ(report.finished_count, 1);
        const auto* text = std::get_if<std::string>(&*report.finished);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->starts_with(prefix("install-error-write-download"))) << *text;
        EXPECT_EQ(read_file(outside), "precious");
        // This removes the name, not the file it leads to. The hard link of the second round needs
        // the same path free.
        fs::remove(partial);
    }
}

// A server that sends far more than the release's size, whatever length it states (or none),
// must not fill the disk: the transfer ends once the body passes the size, before the small
// downloads folder is full, and nothing is kept.
TEST_F(Download, a_body_past_the_release_size_ends_the_transfer_before_the_disk_fills_and_leaves_nothing) {
    // 24 MiB against a release size of 300 KiB and a folder of 4 MiB: there is room to notice the
    // excess, but not for the whole body.
    const std::string huge(24 << 20, 'x');
    server_->put("huge.zip", huge);
    server_->put("huge-unsized.zip", huge);
    tovik::testing::Mounted mounted;
    // Mounting may not be possible where the tests run; the helper then gives its reason and the
    // test is skipped, not failed.
    if (auto why = tovik::testing::mount_small_tmpfs(downloads_dir(), "size=4m", mounted)) GTEST_SKIP() << *why;
    // How many bytes had come when the transfer ended is not fixed, so only the first ten bytes of
    // the text are compared.
    const std::string incomplete =
        locale::translate("install-error-incomplete", {{"received", 0.0}, {"total", 0.0}}).substr(0, 10);
    for (const char* path : {"/huge.zip", "/huge-unsized.zip"}) {
        SCOPED_TRACE(path);
        const Report report = run(release(path));
        ASSERT_EQ(report.finished_count, 1);
        const auto* text = std::get_if<std::string>(&*report.finished);
        ASSERT_NE(text, nullptr);
        // This text, and not the one for a full disk, shows that the size ended the transfer
        // before the folder ran out of room.
        EXPECT_TRUE(text->starts_with(incomplete)) << *text;
        EXPECT_TRUE(downloads().empty());
        EXPECT_TRUE(std::all_of(report.progress.begin(), report.progress.end(), [](float f) { return f <= 1.0f; }));
    }
}

TEST_F(Download, a_downloads_folder_that_fills_up_gives_the_disk_full_text_and_leaves_no_partial_file) {
    tovik::testing::Mounted mounted;
    // The folder holds 64 KiB and the body is 300 KiB, so writing fails part of the way through
    // although the release is valid.
    if (auto why = tovik::testing::mount_small_tmpfs(downloads_dir(), "size=64k", mounted)) GTEST_SKIP() << *why;
    const Report report = run(release("/pkg.zip"));
    ASSERT_EQ(report.finished_count, 1);
    const auto* text = std::get_if<std::string>(&*report.finished);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->starts_with(prefix("install-error-disk-full"))) << *text;
    // The system's own reason has to appear in the text after the translated start.
    EXPECT_NE(text->find(std::strerror(ENOSPC)), std::string::npos) << *text;
    EXPECT_TRUE(downloads().empty());
}

}  // namespace
}  // namespace tovik::games
