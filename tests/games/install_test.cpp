// The game installation on packages written by the test: the package read through one open file
// (digest, tag, then the archive decrypted as it is read), the release check, the marker's life,
// the record, and the task's side jobs (package removal, shortcut, installed-apps entry) below the
// test's own user folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include "tests/games/small_tmpfs.hpp"
#endif

#include "core/config/resources.hpp"
#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "games/install.hpp"
#include "games/installed.hpp"
#include "games/jobs.hpp"
#include "games/package_reader.hpp"
#include "tests/games/install_packages.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik::games {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using packages::PackageContents;
using packages::read_bytes;
using packages::write_bytes;

// Packages are encrypted under this key, while decrypt_package and the install calls below take no
// key argument. Those tests can pass only if the key used by default there is this same one.
constexpr std::string_view kKey = TOVIK_TEST_CIPHER_KEY;

std::string text(const char* key) { return locale::translate(key); }
// The translated text in front of the arguments, to tell which failure a text is.
std::string prefix(const char* key) {
    // Every argument is filled with an empty string, so what remains is the fixed text. That
    // serves as a prefix only for messages whose arguments stand at the end. One argument list
    // covers all the keys used here.
    return locale::translate(key, {{"error", std::string()}, {"path", std::string()}, {"exe", std::string()}});
}
// rfind with position 0 can match only at the very start, so it does not search the rest of the
// string. An empty start matches everything.
bool starts_with(const std::string& s, const std::string& start) { return s.rfind(start, 0) == 0; }

// Relative paths of files and folders with forward slashes, sorted because directory iteration has
// no fixed order.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception. A comparison with an empty list therefore holds for a missing folder as well as
    // for an empty one.
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        names.push_back(fs::relative(e.path(), folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string file_text(const fs::path& file) {
    // A missing file reads as empty text, so comparing the result with non-empty text also checks
    // that the file exists.
    const auto bytes = read_bytes(file);
    return {bytes.begin(), bytes.end()};
}

// Error texts are compared in translated form, so the catalogues must be in place before a test
// looks at one. The check lets each test call this, whichever runs first in the process.
void install_catalogues() {
    if (!locale::bundles_installed())
        (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
}

// ---- the package read through one open file ----

TEST(StreamedPackage, gives_the_bytes_whole_decryption_gives_at_every_offset_and_in_every_piece_size) {
    install_catalogues();
    const fs::path dir = tovik::testing::make_temp_dir("stream");
    // The cipher works in 64-byte blocks, so 63, 64 and 65 lie on both sides of a block edge. 4103
    // is 4096 + 7 and ends inside a block. 200000 is more than three of the largest pieces, so
    // even those need several reads.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                   std::size_t{4103}, std::size_t{200000}}) {
        const std::string plain = packages::noise(size, static_cast<std::uint32_t>(size) + 1);
        const auto package = packages::encrypt(std::vector<std::uint8_t>(plain.begin(), plain.end()), kKey);
        write_bytes(dir / "p", package);
        // Decrypting the whole package in memory gives the reference that each streamed read is
        // compared with.
        const auto whole = decrypt_package(package);
        ASSERT_TRUE(whole) << size;
        ASSERT_EQ(whole->size(), size);

        auto reader = PackageReader::open(dir / "p", true, std::nullopt, kKey);
        ASSERT_TRUE(reader) << size << ": " << reader.error();
        EXPECT_EQ(reader->size(), size);
        // The digest covers the file as it lies on disk, with nonce and tag, not the decrypted
        // archive. The release's SHA-256 is taken over the same bytes.
        EXPECT_EQ(reader->digest(), sha256(package)) << size;
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1000}, std::size_t{65536}}) {
            // Starting inside a block needs the key stream from the middle of that block. For
            // 200000 bytes, size / 2 is 100000 = 1562 * 64 + 32, which is halfway through one.
            for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{63}, std::uint64_t{64},
                                              std::uint64_t{65}, std::uint64_t{size / 2}}) {
                // A start equal to the size is kept on purpose: the first read there must report 0
                // bytes, not an error.
                if (start > size) continue;
                std::vector<std::uint8_t> got;
                std::vector<std::uint8_t> buffer(piece);
                // A read may fill less than the buffer, so the position moves by the count
                // returned and only that many bytes are kept. A count of 0 means the end and is
                // the only normal way out of the loop.
                for (std::uint64_t at = start;;) {
                    auto n = reader->read_at(at, buffer);
                    ASSERT_TRUE(n) << n.error();
                    if (*n == 0) break;
                    got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
                    at += *n;
                }
                // The form of std::equal with four iterators also compares lengths, so a stream
                // that ends early or runs on fails even when the shared part matches.
                EXPECT_TRUE(std::equal(got.begin(), got.end(), whole->begin() + static_cast<std::ptrdiff_t>(start),
                                       whole->end()))
                    << "size " << size << ", piece " << piece << ", from " << start;
            }
        }
    }
    fs::remove_all(dir);
}

TEST(StreamedPackage, refuses_a_changed_byte_in_every_region_as_whole_decryption_does_before_writing_anything) {
    install_catalogues();
    const fs::path dir = tovik::testing::make_temp_dir("stream");
    const fs::path file = dir / "ulmora.zip";
    const ManifestRelease release = packages::write_package(file, PackageContents{}, kKey);
    const auto good = read_bytes(file);
    const std::size_t n = good.size();
    // The nonce takes bytes 0 to 23 and the tag the last 16, so the ciphertext runs from 24 to n -
    // 17. The cases touch both edges of each region, where an offset wrong by one would show.
    const struct {
        const char* region;
        std::size_t at;
    } cases[] = {{"nonce, first byte", 0},      {"nonce, last byte", 23},          {"ciphertext, first byte", 24},
                 {"ciphertext, middle", n / 2}, {"ciphertext, last byte", n - 17}, {"tag, first byte", n - 16},
                 {"tag, last byte", n - 1}};
    for (const auto& c : cases) {
        auto bad = good;
        // Flipping one bit always changes the byte, whatever it was. Each case starts again from
        // the good bytes, so exactly one bit differs.
        bad[c.at] ^= 0x01;
        write_bytes(file, bad);
        const auto whole = decrypt_package(bad);
        ASSERT_FALSE(whole) << c.region;
        EXPECT_EQ(whole.error(), text("install-error-decrypt"));
        auto reader = PackageReader::open(file, true, std::nullopt, kKey);
        ASSERT_FALSE(reader) << c.region;
        EXPECT_EQ(reader.error(), whole.error()) << c.region;

        // Offered under the changed file's own digest, the install stops at the tag.
        ManifestRelease r = release;
        // With the old digest the install would stop earlier, with the text for a corrupted file,
        // and the tag would not be tested.
        r.sha256 = hex_digest(sha256(bad));
        // Each case has its own game folder, so something left behind by one cannot hide or cause
        // a failure in another.
        const fs::path game = dir / c.region;
        auto installed = install_package_into(game, file, r);
        ASSERT_FALSE(installed) << c.region;
        EXPECT_EQ(installed.error(), text("install-error-decrypt")) << c.region;
        EXPECT_EQ(listing(game), std::vector<std::string>{}) << c.region;
    }

    // Too short for nonce and tag, and nonce and tag only.
    write_bytes(file, std::vector<std::uint8_t>(39));
    // Nonce and tag need 24 + 16 = 40 bytes, so 39 is the longest file that is still too short.
    auto short_one = PackageReader::open(file, true, std::nullopt, kKey);
    ASSERT_FALSE(short_one);
    EXPECT_EQ(short_one.error(), text("install-error-decrypt"));
    // An empty archive encrypts to exactly 40 bytes. This is the shortest package with a valid
    // tag, so it opens and has size 0.
    write_bytes(file, packages::encrypt({}, kKey));
    {
        // The reader lives only in this block, so it is destroyed before the folder with its file
        // is removed.
        auto empty = PackageReader::open(file, true, std::nullopt, kKey);
        ASSERT_TRUE(empty) << empty.error();
        EXPECT_EQ(empty->size(), 0u);
    }
    fs::remove_all(dir);
}

// ---- the install and its task ----

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        install_catalogues();
        // These variables must be set before the default game folder is asked for below, because
        // they decide where it lies. The shortcut and the installed-apps entry are looked for
        // under the same folders.
        env.set("HOME", (root / "home").string().c_str());
        env.set("XDG_DATA_HOME", (root / "share").string().c_str());
        env.set("XDG_CONFIG_HOME", (root / "config").string().c_str());
        fs::create_directories(root / "home" / "Desktop");
        fs::create_directories(root / "downloads");
        game = core::default_game_install_dir();
        // If the game folder were not below the temporary root, the test would write into the
        // user's real folders. A fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(game.string().rfind(root.string(), 0), 0u) << game;
        shortcut = root / "home" / "Desktop" / "Ulmora.desktop";
        entry = root / "share" / "applications" / "Tovik.Ulmora.desktop";
    }
    void TearDown() override {
        std::error_code ec;
        // The error code keeps a failed clean-up from throwing. Objects local to a test body, such
        // as Mounted, are already destroyed when this runs.
        fs::remove_all(root, ec);
    }

    ManifestRelease package(const std::string& name, const PackageContents& contents) {
        // Writing a second package under the same name replaces the first. Tests use this to pair
        // the release of one package with the file of another.
        return packages::write_package(root / "downloads" / name, contents, kKey);
    }
    fs::path package_file(const std::string& name) const { return root / "downloads" / name; }

    // The task as the launcher runs it, with what it sent.
    std::variant<InstalledInfo, std::string> run_task(const std::string& name, const ManifestRelease& release) {
        // The sender moves into the job and ends with it, so recv can report a closed channel once
        // the message is read. A sender kept here would leave the loop waiting. The task runs to
        // its end on this thread before the first recv, so its message waits in the channel.
        auto [tx, rx] = engine::channel<GameTaskMessage>();
        run_install_task(InstallJob{std::move(tx), package_file(name), release});
        std::optional<std::variant<InstalledInfo, std::string>> result;
        int messages = 0;
        while (auto message = rx.recv()) {
            ++messages;
            if (auto* f = std::get_if<task::InstallFinished>(&*message)) result = f->result;
        }
        // The task must send exactly one message, on success and on failure alike. If no result
        // came, the text returned below takes the place of an error, so callers that expect
        // success fail too.
        EXPECT_EQ(messages, 1);
        if (!result) return std::string("no result");
        return *result;
    }

    static PackageContents contents(std::string version, std::vector<std::pair<std::string, std::string>> extra = {}) {
        PackageContents s;
        s.version = std::move(version);
        // The version is part of the client's content, for example "client 1.0.0", so a test can
        // tell from the file which package wrote it. The parameter has been moved from by now,
        // hence s.version.
        s.files = {{"ulmora-client.exe", "client " + s.version}};
        for (auto& f : extra) s.files.push_back(std::move(f));
        return s;
    }

    tovik::testing::EnvGuard env;
    // The folder is made when the fixture is constructed, before SetUp. Each test gets a new
    // fixture, so none sees another's install.
    fs::path root = tovik::testing::make_temp_dir("install");
    fs::path game, shortcut, entry;
};

TEST_F(Install, a_first_install_makes_the_folder_chain_the_record_the_shortcut_and_the_entry_and_removes_the_package) {
    const ManifestRelease release = package("p.zip", contents("1.2.0", {{"data/levels/one.dat", "level one"}}));
    // Not even the parent exists, so the install has to create several levels by itself.
    ASSERT_FALSE(fs::exists(game.parent_path()));
    const auto before = std::chrono::system_clock::now();

    const auto result = run_task("p.zip", release);
    ASSERT_TRUE(std::holds_alternative<InstalledInfo>(result)) << std::get<std::string>(result);
    const auto& info = std::get<InstalledInfo>(result);
    EXPECT_EQ(info.version, "1.2.0");
    EXPECT_EQ(info.exe, "ulmora-client.exe");
    EXPECT_EQ(info.arch, "x64");
    // The record counts whole seconds and the start time is cut down to seconds as well; one more
    // is allowed as slack. A start at 100.9 gives a lower bound of 99.
    EXPECT_GE(info.installed_at,
              std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count() - 1);
    EXPECT_EQ(load_installed_info(game), info);
    // The exact list also proves what is absent: the marker is gone, and tovik-release.json,
    // though it is the archive's first entry, is not left in the game folder.
    EXPECT_EQ(listing(game), (std::vector<std::string>{"data", "data/levels", "data/levels/one.dat", "installed.json",
                                                       "ulmora-client.exe"}));
    EXPECT_EQ(file_text(game / "data" / "levels" / "one.dat"), "level one");
    EXPECT_FALSE(fs::exists(package_file("p.zip")));
    EXPECT_TRUE(fs::exists(shortcut));
    EXPECT_TRUE(fs::exists(entry));
}

TEST_F(Install, a_plain_package_installs_from_its_file) {
    PackageContents s = contents("1.2.0", {{"readme.txt", packages::noise(100000, 3)}});
    // write_package copies this flag into the release, which is how the install knows that the
    // file has no nonce or tag. The digest is then the only check on its bytes.
    s.encrypted = false;
    const ManifestRelease release = package("p.zip", s);
    auto installed = install_package_into(game, package_file("p.zip"), release);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(file_text(game / "readme.txt"), packages::noise(100000, 3));
    EXPECT_EQ(load_installed_info(game), *installed);
}

TEST_F(Install, a_package_whose_release_file_disagrees_leaves_the_earlier_install_its_record_and_no_marker) {
    const ManifestRelease first = package("old.zip", contents("1.0.0"));
    const auto old = run_task("old.zip", first);
    ASSERT_TRUE(std::holds_alternative<InstalledInfo>(old));
    // Taken after the first install, so it holds the record and the client. An equal list later
    // also rules out a marker or a stray new file.
    const auto old_files = listing(game);

    const struct {
        const char* what;
        void (*change)(PackageContents&);
    } cases[] = {
        {"another version", [](PackageContents& s) { s.version = "9.9.9"; }},
        {"another executable", [](PackageContents& s) { s.exe = "other.exe"; }},
        {"another processor", [](PackageContents& s) { s.arch = "arm64"; }},
        {"another component", [](PackageContents& s) { s.component = "launcher"; }},
    };
    for (const auto& c : cases) {
        // This file is replaced a few lines below; only its release is used. The second package
        // stays on disk and is the one that gets installed.
        ManifestRelease offered = package("new.zip", contents("1.1.0"));  // what the manifest says
        PackageContents s = contents("1.1.0");
        // The change comes after the file list is built, so only the release file inside the
        // archive disagrees. With version 9.9.9 there, the client entry still reads "client
        // 1.1.0".
        c.change(s);
        const ManifestRelease as_built = package("new.zip", s);
        // Without this the install would stop at the digest and never compare the release file.
        offered.sha256 = as_built.sha256;  // the file is the one downloaded
        const auto result = run_task("new.zip", offered);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.what;
        EXPECT_EQ(std::get<std::string>(result), text("install-error-release-mismatch")) << c.what;
        EXPECT_EQ(load_installed_info(game), std::get<InstalledInfo>(old)) << c.what;
        EXPECT_EQ(listing(game), old_files) << c.what;
        EXPECT_EQ(file_text(game / "ulmora-client.exe"), "client 1.0.0") << c.what;
        EXPECT_TRUE(fs::exists(package_file("new.zip"))) << c.what << ": a failed install keeps the package";
    }
}

// Packages that extraction would refuse part way are refused before the marker: the game that was
// installed stays as it was and keeps starting.
TEST_F(Install, a_package_with_a_refused_entry_leaves_the_earlier_install_playable_and_no_marker) {
    const ManifestRelease first = package("old.zip", contents("1.0.0", {{"data/a.dat", "a from 1.0.0"}}));
    const auto old = run_task("old.zip", first);
    ASSERT_TRUE(std::holds_alternative<InstalledInfo>(old));
    const auto old_files = listing(game);

    // Built by count because a string literal converted to std::string ends at its first NUL,
    // which would make the patch one byte shorter than the text it replaces.
    const std::string nul(1, '\0');
    const auto unsafe = [](std::string path) {
        return locale::translate("install-error-unsafe-path", {{"path", path}});
    };
    struct Case {
        const char* what;
        PackageContents package;  // version 1.1.0, the client first
        std::string error_start;
    };
    // The extra entries follow the client in archive order. Putting good entries before the bad
    // one would expose an install that writes as it goes and notices the bad entry too late.
    const auto with = [&](std::vector<std::pair<std::string, std::string>> extra,
                          std::vector<std::pair<std::string, std::string>> patches = {},
                          std::vector<std::string> links = {}) {
        PackageContents s = contents("1.1.0", std::move(extra));
        s.patches = std::move(patches);
        s.links = std::move(links);
        return s;
    };
    // A ZIP archive holds each name twice, in the entry's local header and in the central
    // directory, and patch_all changes both. From and to must be equally long so that no offset
    // moves: "planted.dll#" and its NUL form are 12 bytes each.
    const std::vector<Case> cases{
        // libzip reads the name as "planted.dll .txt".
        {"a name holding a NUL",
         with({{"data/a.dat", "new a"}, {"planted.dll#.txt", "x"}}, {{"planted.dll#", "planted.dll" + nul}}),
         unsafe("planted.dll .txt")},
        {"an unsafe name after good ones", with({{"data/a.dat", "new a"}, {"data/b.dat", "b"}, {"../evil.dll", "x"}}),
         unsafe("../evil.dll")},
        {"a link after good ones",
         with({{"data/a.dat", "new a"}, {"data/current", "../../outside"}}, {}, {"data/current"}),
         unsafe("data/current")},
        // libzip's rule: an archive with two entries of one name does not open.
        {"two entries of one name",
         with({{"data/a.dat", "new a"}, {"data/b.dat", "b"}}, {{"data/b.dat", "data/a.dat"}}),
         prefix("install-error-package-invalid")},
    };
    const auto unchanged = [&](const std::string& what) {
        // load_installed_info gives nothing while a marker exists, so this comparison fails both
        // for a changed record and for a marker left behind.
        EXPECT_EQ(load_installed_info(game), std::get<InstalledInfo>(old)) << what;
        EXPECT_EQ(listing(game), old_files) << what;
        EXPECT_EQ(file_text(game / "ulmora-client.exe"), "client 1.0.0") << what;
        // The packages that carry data/a.dat hold "new a" ahead of the refused entry, so the old
        // text shows that not even the good entries were unpacked.
        EXPECT_EQ(file_text(game / "data" / "a.dat"), "a from 1.0.0") << what;
        EXPECT_FALSE(fs::exists(game / kInstallMarkerName)) << what;
        EXPECT_FALSE(fs::exists(root / "evil.dll")) << what;
    };
    for (const Case& c : cases) {
        // The digest is taken after patching and encrypting, so digest and tag both match and the
        // refusal must come from the archive itself.
        const ManifestRelease offered = package("new.zip", c.package);
        const auto result = run_task("new.zip", offered);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.what;
        EXPECT_TRUE(starts_with(std::get<std::string>(result), c.error_start))
            << c.what << ": " << std::get<std::string>(result);
        unchanged(c.what);
    }

    // A package that decrypts to nothing is no archive, not a package without a release file.
    write_bytes(package_file("empty.zip"), packages::encrypt({}, kKey));
    // The copy keeps the executable, the processor and the encrypted flag. With the new digest the
    // 40-byte file passes digest and tag, and the failure comes from opening zero bytes as an
    // archive.
    ManifestRelease empty = first;
    empty.version = "1.1.0";
    empty.sha256 = hex_digest(sha256(read_bytes(package_file("empty.zip"))));
    const auto result = run_task("empty.zip", empty);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_TRUE(starts_with(std::get<std::string>(result), prefix("install-error-package-invalid")))
        << std::get<std::string>(result);
    unchanged("an archive that decrypts to nothing");
}

TEST_F(Install, an_update_keeps_files_the_new_package_lacks_and_never_makes_the_shortcut_again) {
    ASSERT_TRUE(std::holds_alternative<InstalledInfo>(
        run_task("a.zip", package("a.zip", contents("1.0.0", {{"old.dat", "from 1.0.0"}})))));
    // Stands for a user who deleted the shortcut between the two installs.
    fs::remove(shortcut);

    const auto result = run_task("b.zip", package("b.zip", contents("1.1.0")));
    ASSERT_TRUE(std::holds_alternative<InstalledInfo>(result)) << std::get<std::string>(result);
    EXPECT_EQ(file_text(game / "old.dat"), "from 1.0.0");
    EXPECT_EQ(file_text(game / "ulmora-client.exe"), "client 1.1.0");
    EXPECT_EQ(load_installed_info(game)->version, "1.1.0");
    EXPECT_FALSE(fs::exists(shortcut)) << "an update leaves a deleted shortcut deleted";
}

TEST_F(Install, an_install_after_an_interrupted_one_counts_as_first_and_makes_the_missing_shortcut) {
    ASSERT_TRUE(std::holds_alternative<InstalledInfo>(run_task("a.zip", package("a.zip", contents("1.0.0")))));
    fs::remove(shortcut);
    // The record of 1.0.0 is still in the folder; the marker alone makes the game read as not
    // installed. That is the only difference from the update above, and it brings the shortcut
    // back.
    ASSERT_TRUE(write_install_marker(game / kInstallMarkerName));
    ASSERT_FALSE(load_installed_info(game));

    const auto result = run_task("b.zip", package("b.zip", contents("1.1.0")));
    ASSERT_TRUE(std::holds_alternative<InstalledInfo>(result)) << std::get<std::string>(result);
    EXPECT_TRUE(fs::exists(shortcut));
    EXPECT_FALSE(fs::exists(game / kInstallMarkerName));
    EXPECT_EQ(load_installed_info(game)->version, "1.1.0");
}

TEST_F(Install, a_package_swapped_after_its_download_is_refused_before_anything_is_written) {
    // The replacement is encrypted under the same key, so its tag is valid. In both forms only the
    // digest from the release can tell the two files apart.
    for (const bool encrypted : {true, false}) {
        PackageContents downloaded = contents("1.2.0");
        downloaded.encrypted = encrypted;
        // The release of the first file is kept and that of the replacement is dropped, so the
        // digest offered no longer fits the file on disk.
        const ManifestRelease release = package("p.zip", downloaded);
        PackageContents other = contents("1.2.0", {{"planted.dll", "not ours"}});
        other.encrypted = encrypted;
        (void)package("p.zip", other);  // same release file, different bytes

        const auto result = run_task("p.zip", release);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << encrypted;
        EXPECT_EQ(std::get<std::string>(result), text("install-error-corrupted")) << encrypted;
        EXPECT_EQ(listing(game), std::vector<std::string>{}) << encrypted;
        EXPECT_TRUE(fs::exists(package_file("p.zip")));
        EXPECT_FALSE(fs::exists(shortcut));
        EXPECT_FALSE(fs::exists(entry));
    }
}

TEST_F(Install, failures_before_the_archive_is_read_name_their_cause) {
    const ManifestRelease release = package("p.zip", contents("1.2.0"));
    auto missing = install_package_into(game, package_file("none.zip"), release);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(starts_with(missing.error(), prefix("install-error-package-missing"))) << missing.error();

    // A file in the way of the game folder.
    packages::write_bytes(root / "blocked", {1});
    // "blocked" is a regular file, so no folder can be created below it. The package itself is
    // good, which leaves the folder as the only cause.
    auto no_folder = install_package_into(root / "blocked" / "game", package_file("p.zip"), release);
    ASSERT_FALSE(no_folder);
    EXPECT_TRUE(starts_with(no_folder.error(), prefix("install-error-game-dir"))) << no_folder.error();

    // Right digest and tag, but not an archive.
    write_bytes(package_file("junk.zip"), packages::encrypt(std::vector<std::uint8_t>(3000, 7), kKey));
    ManifestRelease junk = release;
    // The digest has to be that of the junk file, or the install would report corruption before it
    // tried to open an archive.
    junk.sha256 = hex_digest(sha256(read_bytes(package_file("junk.zip"))));
    auto invalid = install_package_into(game, package_file("junk.zip"), junk);
    ASSERT_FALSE(invalid);
    EXPECT_TRUE(starts_with(invalid.error(), prefix("install-error-package-invalid"))) << invalid.error();
    // The archive is opened before the marker is written, so a file that is no archive leaves no
    // marker.
    EXPECT_FALSE(fs::exists(game / kInstallMarkerName));
}

TEST_F(Install, the_marker_is_created_or_emptied) {
    fs::create_directories(game);
    const fs::path marker = game / kInstallMarkerName;
    // Three bytes to start with, so a size of 0 afterwards shows that an existing marker is
    // emptied and not merely accepted.
    write_bytes(marker, {1, 2, 3});
    ASSERT_TRUE(write_install_marker(marker));
    EXPECT_EQ(fs::file_size(marker), 0u);
    // The marker function does not create missing folders; it fails with a text that names the
    // full path. The install has to make the game folder first.
    auto refused = write_install_marker(root / "no-such-folder" / kInstallMarkerName);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(starts_with(
        refused.error(),
        locale::translate("install-error-create", {{"path", (root / "no-such-folder" / "install.pending").string()},
                                                   {"error", std::string()}})))
        << refused.error();
}

#ifdef __linux__
using tovik::testing::Mounted;

TEST_F(Install, a_marker_that_cannot_be_removed_still_reports_success_and_the_game_then_reads_as_not_installed) {
    // A file mounted over the marker: it can be emptied, but not removed (the mount point is busy).
    fs::create_directories(game);
    // A file can be mounted only over one that exists, so the marker is created here, ahead of the
    // install.
    write_bytes(game / kInstallMarkerName, {});
    write_bytes(root / "over", {});
    Mounted mounted;
    // A mount may not be permitted where the test runs. The helper then gives the reason, and the
    // test is skipped instead of failing.
    if (auto why = tovik::testing::bind_file(root / "over", game / kInstallMarkerName, mounted)) GTEST_SKIP() << *why;

    // The capture has to exist before the task runs, since the warning is logged during it.
    engine::log::Capture log;
    const auto result = run_task("p.zip", package("p.zip", contents("1.2.0")));
    ASSERT_TRUE(std::holds_alternative<InstalledInfo>(result)) << std::get<std::string>(result);
    EXPECT_TRUE(log.contains_fragment(engine::log::Level::warning, "ulmora: could not remove install.pending: "));
    // The record is written although the marker stays. The marker outweighs it, so the next
    // install counts as a first one.
    EXPECT_TRUE(fs::exists(game / "installed.json"));
    EXPECT_FALSE(load_installed_info(game)) << "the marker stays, so the game is not taken as installed";
}

TEST_F(Install, a_game_folder_that_fills_up_gives_an_install_error_and_the_game_reads_as_not_installed) {
    Mounted mounted;
    if (auto why = tovik::testing::mount_small_tmpfs(game, "size=512k", mounted)) GTEST_SKIP() << *why;
    // 2 << 20 is 2 MiB of noise, which deflate cannot shrink, against 512 KiB of space.
    const auto result = run_task("p.zip", package("p.zip", contents("1.2.0", {{"big.dat", packages::noise(2 << 20, 9)}})));
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    const std::string& error = std::get<std::string>(result);
    // The system's own text for a full disk is looked up at run time, so the check does not depend
    // on its wording.
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
    // The marker goes in before the space runs out and stays after the failure, so what is in the
    // folder does not count as an install. The package is kept for another try.
    EXPECT_TRUE(fs::exists(game / kInstallMarkerName));
    EXPECT_FALSE(load_installed_info(game));
    EXPECT_TRUE(fs::exists(package_file("p.zip")));
}

// A small archive can declare far more than the disk holds; it is refused before a byte is written.
TEST_F(Install, an_archive_that_declares_more_than_the_free_space_is_refused_before_anything_is_written) {
    Mounted mounted;
    if (auto why = tovik::testing::mount_small_tmpfs(game, "size=1m", mounted)) GTEST_SKIP() << *why;
    // 16 MiB of zeros deflate to some kilobytes, so the compressed size would fit in the 1 MiB
    // folder. Only the declared size shows that the content does not.
    const auto result =
        run_task("p.zip", package("p.zip", contents("1.2.0", {{"zeros.dat", std::string(16 << 20, '\0')}})));
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    const std::string& error = std::get<std::string>(result);
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(game)) left.push_back(e.path().filename().string());
    // The marker is an empty file and may be there; zeros.dat and the record may not.
    EXPECT_EQ(left, std::vector<std::string>{std::string(kInstallMarkerName)});
}

// Files smaller than a block each take a whole one, so the declared sizes fit and the disk still
// fills; the file being written then is taken back, not left half written.
TEST_F(Install, a_disk_that_fills_while_unpacking_leaves_no_partial_file) {
    Mounted mounted;
    if (auto why = tovik::testing::mount_small_tmpfs(game, "size=64k", mounted)) GTEST_SKIP() << *why;
    std::vector<std::pair<std::string, std::string>> files;
    // The 40 files declare 40 KiB, which is less than the 64 KiB mounted. With 4 KiB pages the
    // folder has room for 16 pages at most, so it fills long before the last file.
    for (int i = 0; i < 40; ++i)
        files.emplace_back("data/f" + std::to_string(i) + ".bin", packages::noise(1024, static_cast<std::uint32_t>(i)));
    const auto result = run_task("p.zip", package("p.zip", contents("1.2.0", std::move(files))));
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    const std::string& error = std::get<std::string>(result);
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
    std::size_t written = 0;
    for (const auto& e : fs::directory_iterator(game / "data")) {
        // Every file that remains must have its full 1024 bytes; the one being written when the
        // space ran out must be gone.
        EXPECT_EQ(fs::file_size(e.path()), 1024u) << e.path();
        ++written;
    }
    // Both bounds are needed: with no file written the loop above would check nothing, and with
    // all 40 written the disk would not have filled.
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, 40u);
}
#endif

// A real process killed while it extracts leaves the marker, so the half-written folder never
// reads as installed.
TEST_F(Install, a_process_killed_during_extraction_leaves_the_game_not_installed) {
    std::vector<std::pair<std::string, std::string>> files;
    const std::string chunk = packages::noise(1 << 20, 5);
    // 48 files of 1 MiB keep the child busy between writing the marker and writing the record,
    // which is the span the kill has to hit.
    for (int i = 0; i < 48; ++i) files.emplace_back("data/chunk" + std::to_string(i) + ".bin", chunk);
    PackageContents big = contents("1.2.0", std::move(files));
    big.stored = true;
    const ManifestRelease release = package("big.zip", big);
    const fs::path marker = game / kInstallMarkerName;
    {
        // The order is the one install_child expects: game folder, package, digest. The child
        // fills in version, executable and processor itself, so the package above must keep to
        // 1.2.0 and the default names. The optional lets the test end the child at a chosen
        // moment.
        std::optional<tovik::testing::ChildProcess> child(
            std::in_place, std::vector<std::string>{std::string(TOVIK_BINARY_DIR) + "/install_child", game.string(),
                                                    package_file("big.zip").string(), release.sha256});
        ASSERT_TRUE(child->started());
        // The marker is polled every millisecond to kill the child soon after extraction begins.
        // The limit of 60 seconds ends the wait if the child fails before that.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(fs::exists(marker)) << "the install never reached its extraction";
        child.reset();  // SIGKILL
    }
    EXPECT_TRUE(fs::exists(marker));
    // The record comes after the extraction, so finding one would mean that the child had finished
    // its files before it was killed.
    EXPECT_FALSE(fs::exists(game / "installed.json")) << "the kill came too late to prove anything";
    EXPECT_FALSE(load_installed_info(game));
}

}  // namespace
}  // namespace tovik::games
