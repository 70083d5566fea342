// The loopback release service as the launcher sees it: tools/release-service makes a release
// with the test keys and serves it with nginx; the launcher's own manifest fetch and package
// download take it, and both packages decrypt to archives whose release files agree with the
// manifest and that unpack to what was put in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "games/jobs.hpp"
#include "games/package_crypto.hpp"
#include "games/package_files.hpp"
#include "tests/networking/https_server.hpp"  // free_port, port_open
#include "tests/support/child_process.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik::games {
namespace {

namespace fs = std::filesystem;
using tovik::testing::ChildProcess;

// The trailing slash matters, because script names are appended to this string directly.
const std::string kTools = TOVIK_SOURCE_DIR "/tools/release-service/";
// Written to disk as the launcher program before packing and compared with the unpacked file at
// the end, so one constant serves as both input and expected output.
const std::string kLauncherBytes = "the launcher program, version 9.9.9\n";

// Binary mode keeps the bytes unchanged for the exact comparisons below. A file that cannot be
// opened yields an empty string.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One release made and served for all cases: making it packs the stand-in client, which takes a
// moment.
class ReleaseService : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Skipped when the bundles are already installed in this process.
        if (!locale::bundles_installed())
            (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
        dir_ = tovik::testing::make_temp_dir("tovik-release-service");
        // The port is chosen before the release is made because the same number goes both to the
        // release script and to the server; the manifest's package addresses are checked against
        // it.
        port_ = tovik::testing::free_port();
        const fs::path launcher = dir_ / "tovik_launcher";
        std::ofstream(launcher, std::ios::binary) << kLauncherBytes;
        // The command is one string run through the shell, so spaces separate the arguments and
        // their order is the script's interface. The versions at the end, 9.9.9 and 2.4.1, are the
        // ones the cases expect back.
        const std::string make = kTools + "make-release.sh " + (dir_ / "root").string() + " " TOVIK_TEST_KEYS " " +
                                 std::to_string(port_) + " " TOVIK_PACKAGE_TOOL " " TOVIK_STAND_IN_CLIENT " " +
                                 launcher.string() + " tovik_launcher.exe 9.9.9 2.4.1";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        server_ = new ChildProcess({"/bin/sh", kTools + "serve.sh", (dir_ / "service").string(), std::to_string(port_),
                                    (dir_ / "root").string()});
        // Starting the child does not mean it is listening yet, so the port is polled up to 250
        // times, 20 ms apart, about five seconds at most.
        for (int i = 0; i < 250 && !tovik::testing::port_open(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(tovik::testing::port_open(port_)) << read(dir_ / "service/error.log");
    }
    static void TearDownTestSuite() {
        // The server object goes before the directory its process serves from. If set-up stopped
        // before creating it, the pointer is still null and the delete does nothing.
        delete server_;
        std::error_code ec;
        // The error_code overload keeps a failed clean-up from throwing.
        fs::remove_all(dir_, ec);
    }

    // Each case gets a data directory of its own, data-1, then data-2, so nothing stored by one is
    // found by the next. The counter is static because the test framework builds a new fixture
    // object for each case.
    void SetUp() override { env_.set("XDG_DATA_HOME", (dir_ / ("data-" + std::to_string(++case_))).string().c_str()); }

    static std::string base() { return "https://127.0.0.1:" + std::to_string(port_); }
    static std::string ca() { return (dir_ / "service/ca.pem").string(); }

    // Runs the fetch on the calling thread and takes its first message. A failure is recorded
    // without stopping the case and an empty manifest is returned, so callers must check for an
    // entry before using it.
    static ReleaseManifest fetch() {
        auto [tx, rx] = engine::channel<GameTaskMessage>();
        run_manifest_fetch(ManifestFetchJob{tx, base() + "/v1/updates/manifest", false, GameTimings{}, ca()});
        tx = engine::Sender<GameTaskMessage>(nullptr);
        // The fetch has already returned, so its message is in the channel and there is no need to
        // wait.
        auto message = rx.try_recv();
        EXPECT_TRUE(message.has_value());
        if (!message.has_value()) return {};
        auto& result = std::get<task::ManifestResult>(message.value()).result;
        if (auto* error = std::get_if<std::string>(&result)) ADD_FAILURE() << *error;
        auto* manifest = std::get_if<ReleaseManifest>(&result);
        return manifest ? std::move(*manifest) : ReleaseManifest{};
    }

    // The download task on a thread of its own, as the launcher runs it: the package's path, or
    // the failure it reported.
    static std::variant<fs::path, std::string> download(const ManifestRelease& release) {
        auto [tx, rx] = engine::channel<GameTaskMessage>();
        // The job holds its own clone of the release and its own sender, so the thread does not
        // depend on the caller's reference.
        std::thread worker(run_download_task, DownloadJob{tx, clone_release(release), false, GameTimings{}, ca()});
        // This function's sender must go before the loop below: recv ends the loop only once no
        // sender is left, and one kept here would leave it waiting after the worker finished.
        tx = engine::Sender<GameTaskMessage>(nullptr);
        std::optional<std::variant<fs::path, std::string>> finished;
        // Other messages are read and dropped; only the finishing result is kept.
        while (auto message = rx.recv())
            if (auto* f = std::get_if<task::DownloadFinished>(&*message)) finished = f->result;
        worker.join();
        return finished ? *finished : std::string("no result");
    }

    // Shared by all cases and set once for the suite, whereas env_ below belongs to a single case.
    static inline fs::path dir_;
    static inline ChildProcess* server_ = nullptr;
    static inline std::uint16_t port_ = 0;
    static inline int case_ = 0;
    tovik::testing::EnvGuard env_;
};

TEST_F(ReleaseService, the_manifest_publishes_the_game_and_the_launcher_below_the_service_address) {
    const ReleaseManifest manifest = fetch();
    EXPECT_EQ(manifest.bundle_version, "2.4.1");
    // Checked fatally, since the lookup that follows throws if the entry is absent.
    ASSERT_EQ(manifest.releases.size(), 1u);
    const ManifestRelease& game = manifest.releases.at("ulmora");
    EXPECT_EQ(game.version, "2.4.1");
    EXPECT_EQ(game.exe, "ulmora-client.exe");
    EXPECT_EQ(game.url, base() + "/packages/ulmora-2.4.1.pkg");
    EXPECT_TRUE(game.encrypted);
    EXPECT_EQ(game.arch, std::string_view("x64"));
    // The published size is that of the package file as served, still encrypted.
    EXPECT_EQ(game.size, fs::file_size(dir_ / "root/packages/ulmora-2.4.1.pkg"));
    ASSERT_TRUE(manifest.launcher.has_value());
    EXPECT_EQ(manifest.launcher->version, "9.9.9");
    EXPECT_EQ(manifest.launcher->exe, "tovik_launcher.exe");
    EXPECT_EQ(manifest.launcher->url, base() + "/packages/launcher-9.9.9.pkg");
    EXPECT_TRUE(manifest.launcher->encrypted);
    // The document the launcher's address reaches is the release's manifest.json.
    EXPECT_EQ(read(dir_ / "root/v1/updates/manifest"), read(dir_ / "root/manifest.json"));
}

// Each package passes the download's size, digest and signature checks, decrypts with the cipher
// key, carries a release file that agrees with its manifest entry, and unpacks to its files.
TEST_F(ReleaseService, both_packages_download_decrypt_and_unpack_as_published) {
    const ReleaseManifest manifest = fetch();
    ASSERT_TRUE(manifest.launcher.has_value());
    ASSERT_TRUE(manifest.releases.count("ulmora"));

    struct Case {
        const char* what;
        // A reference into the manifest fetched above, which therefore has to outlive the list of
        // cases.
        const ManifestRelease& release;
        std::vector<std::string_view> components;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {"game",
         manifest.releases.at("ulmora"),
         {"ulmora", "ul-mora"},
         {"ulmora-client.exe", "readme.txt", "data/world.cfg", "data/maps/first.map"}},
        {"launcher", *manifest.launcher, {"launcher"}, {"tovik_launcher.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = download(c.release);
        // The text after the assertion is evaluated only on failure, when the variant does hold
        // the error string.
        ASSERT_TRUE(std::holds_alternative<fs::path>(got)) << std::get<std::string>(got);
        const std::string stored = read(std::get<fs::path>(got));
        const std::vector<std::uint8_t> bytes(stored.begin(), stored.end());
        auto plain = decrypt_package(bytes);
        ASSERT_TRUE(plain.has_value()) << plain.error();
        // The archive is opened over a view of the decrypted bytes, so they stay in a named
        // variable that lives as long as the archive does.
        auto archive = PackageArchive::open_memory(std::as_bytes(std::span(plain.value())));
        ASSERT_TRUE(archive.has_value()) << archive.error();
        auto verified = verify_package_release(archive.value(), c.components, c.release);
        EXPECT_TRUE(verified.has_value()) << verified.error();

        // Named after the case, giving unpacked-game and unpacked-launcher, which the checks after
        // the loop rely on.
        const fs::path target = dir_ / ("unpacked-" + std::string(c.what));
        fs::create_directories(target);
        // The two kinds of package have separate extractors: the game's takes its one program
        // name, the launcher's a list of names.
        auto extracted = c.release.exe == "ulmora-client.exe"
                             ? extract_package(archive.value(), target, c.release.exe)
                             : extract_launcher_package(archive.value(), target, {c.release.exe});
        ASSERT_TRUE(extracted.has_value()) << extracted.error();
        for (const auto& file : c.files) EXPECT_TRUE(fs::is_regular_file(target / file)) << file;
        // The release file is there for verification and must not end up among the unpacked files.
        EXPECT_FALSE(fs::exists(target / kReleaseFileName));
    }
    // An empty directory has no file to reveal it, so it is checked separately from the file
    // lists.
    EXPECT_TRUE(fs::is_directory(dir_ / "unpacked-game/data/empty"));
    EXPECT_EQ(read(dir_ / "unpacked-game/ulmora-client.exe"), read(TOVIK_STAND_IN_CLIENT));
    EXPECT_EQ(read(dir_ / "unpacked-launcher/tovik_launcher.exe"), kLauncherBytes);
}

}  // namespace
}  // namespace tovik::games
