// Package archives built here with libzip: the entry-name rule, the release file's check against
// the manifest, and extraction into a folder of the test's own, faults and links included.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "games/package_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik::games {
namespace {
namespace fs = std::filesystem;
using engine::log::Level;

// The tests pass this name to extract_package as the executable, and it also stands in
// kMatchingRelease and manifest_release. The three have to agree, or the cases that expect
// acceptance fail.
constexpr std::string_view kExe = "ulmora-client.exe";
// The component names that verify_package_release may find in a release file. One match is enough,
// and the comparison minds upper and lower case: "ul-mora" is accepted, "Ulmora" is not.
constexpr std::array<std::string_view, 2> kGameComponents{"ulmora", "ul-mora"};

// Binary mode keeps line ends as they are on disk. A file that can't be opened reads as an empty
// string, so a comparison with non-empty text also proves that the file exists.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The parent folder must exist already, since the stream doesn't create it. Truncation matters
// when a shorter text replaces a longer one.
void write_file(const fs::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Builds the long names of the length cases. The count is of pieces, not bytes: 255 times a
// two-byte letter gives 510 bytes but 255 UTF-16 units.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Gives the path as UTF-8 in a plain string, so that it can be joined into an expected error
// message. Streaming the path instead would put quotation marks around it.
std::string shown(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Writes an archive in memory with libzip, entries in the order added.
class ArchiveBuilder {
public:
    // libzip counts references to a source, and the opened archive takes over the one made at
    // creation. The extra zip_source_keep leaves a reference for this object; without it the
    // buffer would be released when zip_close finishes, before bytes() could read the result.
    // ZIP_TRUNCATE makes the archive start empty.
    ArchiveBuilder() {
        zip_error_init(&error_);
        source_ = zip_source_buffer_create(nullptr, 0, 0, &error_);
        zip_source_keep(source_);
        archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error_);
    }
    // A copy would hold the same archive and source pointers, and both destructors would release
    // them.
    ArchiveBuilder(const ArchiveBuilder&) = delete;
    ArchiveBuilder& operator=(const ArchiveBuilder&) = delete;
    // After bytes() the archive pointer is null, so the discard runs just for a builder that was
    // never closed. The source is freed in either case, which gives back the reference the
    // constructor kept.
    ~ArchiveBuilder() {
        if (archive_) zip_discard(archive_);
        zip_source_free(source_);
        zip_error_fini(&error_);
    }

    // Returns the builder so that entries can be chained. The name's encoding can be chosen
    // because one test stores a name in the old code page 437 instead of UTF-8.
    ArchiveBuilder& file(const std::string& name, std::string content, zip_int32_t method = ZIP_CM_DEFLATE,
                         zip_flags_t name_encoding = ZIP_FL_ENC_UTF_8) {
        // The text has to reach its final place before its address is taken. A short string holds
        // its characters inside the object itself, so a pointer into the parameter would be stale
        // once the call returns.
        auto& kept = contents_.emplace_back(std::move(content));
        // The last argument 0 tells libzip not to free the data: the string in contents_ stays the
        // owner.
        zip_source_t* data = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
        last_ = zip_file_add(archive_, name.c_str(), data, name_encoding);
        // EXPECT is used here because gtest's ASSERT macros return without a value and so don't
        // compile in a function that returns a reference.
        EXPECT_GE(last_, 0) << name << ": " << zip_strerror(archive_);
        EXPECT_EQ(zip_set_file_compression(archive_, static_cast<zip_uint64_t>(last_), method, 0), 0);
        return *this;
    }
    // libzip stores a folder as a name ending in a slash and adds the slash if the name lacks it.
    // The index goes into last_ as for a file, so unix_mode works after either.
    ArchiveBuilder& folder(const std::string& name) {
        last_ = zip_dir_add(archive_, name.c_str(), ZIP_FL_ENC_UTF_8);
        EXPECT_GE(last_, 0) << name << ": " << zip_strerror(archive_);
        return *this;
    }
    // The Unix file type and permissions of the entry added last.
    ArchiveBuilder& unix_mode(zip_uint32_t mode) {
        // Unix archivers keep the mode in the upper 16 bits of the external attributes. For a
        // link, 0120777 is 0xA1FF, which is passed on as 0xA1FF0000. An entry must have been added
        // first, because last_ starts at -1.
        EXPECT_EQ(
            zip_file_set_external_attributes(archive_, static_cast<zip_uint64_t>(last_), 0, ZIP_OPSYS_UNIX, mode << 16),
            0);
        return *this;
    }
    ArchiveBuilder& release(std::string json) { return file(std::string(kReleaseFileName), std::move(json)); }

    // Finishes the archive and copies it out of the source buffer. Call it once per builder:
    // closing uses up the archive, and nothing can be added afterwards. Tests that need the bytes
    // twice keep the returned vector.
    std::vector<std::byte> bytes() {
        EXPECT_EQ(zip_close(archive_), 0) << zip_strerror(archive_);
        // A successful zip_close frees the archive, so the pointer is cleared to keep the
        // destructor from discarding it again.
        archive_ = nullptr;
        std::vector<std::byte> out;
        EXPECT_EQ(zip_source_open(source_), 0);
        std::array<std::byte, 65536> piece{};
        // zip_source_read gives the number of bytes read, 0 at the end and -1 on an error; either
        // of the last two ends the loop. An archive of 150,000 bytes comes in pieces of 65,536,
        // 65,536 and 18,928.
        for (zip_int64_t n; (n = zip_source_read(source_, piece.data(), piece.size())) > 0;)
            out.insert(out.end(), piece.begin(), piece.begin() + n);
        zip_source_close(source_);
        return out;
    }

private:
    zip_error_t error_;
    zip_source_t* source_ = nullptr;
    zip_t* archive_ = nullptr;
    zip_int64_t last_ = -1;
    std::deque<std::string> contents_;  // libzip reads them at zip_close; a deque never moves them
};

// For bytes that are expected to open. The reader's error is recorded as a test failure before
// value() is reached, so the reason shows in the output. Tests that expect a refusal call
// open_memory themselves.
PackageArchive open_archive(const std::vector<std::byte>& bytes) {
    auto archive = PackageArchive::open_memory(bytes);
    if (!archive) ADD_FAILURE() << archive.error();
    return std::move(archive).value();
}

// Replaces the first occurrence of `from` in the archive's bytes.
void patch(std::vector<std::byte>& bytes, std::string_view from, std::string_view to) {
    // Equal lengths keep all offsets and sizes in the zip headers valid. A failed ASSERT leaves
    // this function alone; the calling test goes on with its bytes unchanged.
    ASSERT_EQ(from.size(), to.size());
    auto* begin = reinterpret_cast<const char*>(bytes.data());
    const std::string_view all(begin, bytes.size());
    // A zip archive stores a name twice, in the local header and in the central directory. Because
    // a patched copy no longer matches, a second call with the same arguments reaches the next
    // occurrence.
    const auto at = all.find(from);
    ASSERT_NE(at, std::string_view::npos);
    std::memcpy(bytes.data() + at, to.data(), to.size());
}

// Sets the declared uncompressed size of the first entry in its local and central headers.
void declare_size(std::vector<std::byte>& bytes, std::uint32_t size) {
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    const std::string_view all(begin, bytes.size());
    // The uncompressed size lies 22 bytes into a local header and 24 bytes into a central one.
    // Both are changed so that the two headers still agree with each other and just the content
    // contradicts them.
    for (auto [signature, offset] :
         {std::pair{std::string_view("PK\x03\x04", 4), 22}, std::pair{std::string_view("PK\x01\x02", 4), 24}}) {
        const auto at = all.find(signature);
        ASSERT_NE(at, std::string_view::npos);
        // Zip numbers are little-endian, lowest byte first: a size of 8 is written as 08 00 00 00.
        for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<std::byte>((size >> (8 * i)) & 0xFF);
    }
}

// The release file that agrees with manifest_release in each value. The refused cases further down
// vary it, so a change here has to be carried over to them.
const std::string kMatchingRelease =
    R"({"component":"ulmora","arch":"x64","version":"1.2.0","exe":"ulmora-client.exe"})";

// Holds no component name, since the manifest side of that check is the separate list
// kGameComponents. The three values set here are those of kMatchingRelease.
ManifestRelease manifest_release() {
    ManifestRelease release;
    release.version = "1.2.0";
    release.exe = std::string(kExe);
    release.arch = "x64";
    return release;
}

// The game folder sits one level below the test's own root. A write that climbs out of the target
// by one "../" therefore lands where the test can look for it, and TearDown removes it with the
// rest. The order of the fields matters, as target is built from root.
struct PackageFolder : ::testing::Test {
    fs::path root = tovik::testing::make_temp_dir("package-files");
    fs::path target = root / "game";
    engine::log::Capture log;

    // The messages need the language bundles in place before translate is called. SetUp runs once
    // for each test of the fixture, so later calls find bundles already installed and their result
    // is ignored.
    void SetUp() override {
        (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));  // first one takes
        fs::create_directories(target);
    }
    // The error_code form keeps a failed deletion from throwing. remove_all deletes a symbolic
    // link itself and doesn't go through it, which suits the tests that plant links.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Closes the builder through bytes(), so a builder can be extracted once. The executable asked
    // for is kExe: an archive without it fails at the end even when its entries were written.
    PackageStatus extract(ArchiveBuilder& builder) {
        return extract_package(open_archive(builder.bytes()), target, kExe);
    }
};

// ---- The entry-name rule ----

TEST(SafeEntryPath, follows_the_windows_path_rules_on_every_system) {
    struct Case {
        std::string name;
        // An empty string is a different answer from none: "/" and "./" are accepted and stand for
        // the target folder itself.
        std::optional<std::string> safe;  // none: refused
    };
    // A ".." takes back one part: "a/b/../../c" goes a, a/b, a, nothing, c and ends as "c", while
    // "a/../../b.txt" would need to go above the start and is refused. One letter before a colon
    // at the start is a drive, so "a:b" gives "b", but "ab:c" has no drive and its colon is
    // refused. A part may have 255 UTF-16 units: 127 characters of two units make 254, 128 make
    // 256.
    const std::vector<Case> cases{
        {"bin/game.dll", "bin/game.dll"},
        {"bin\\data\\a.pak", "bin/data/a.pak"},
        {"a//b\\\\c", "a/b/c"},
        {"./a/./b", "a/b"},
        {"a/../b.txt", "b.txt"},
        {"a/b/../../c", "c"},
        {"a/", "a"},
        // A root or prefix at the start is dropped.
        {"/tools/x.dll", "tools/x.dll"},
        {"C:\\tools\\x.dll", "tools/x.dll"},
        {"c:tools/x.dll", "tools/x.dll"},
        {"a:b", "b"},  // relative to drive A: on Windows
        {"\\\\server\\share\\x.dll", "x.dll"},
        {"//server/share/x.dll", "x.dll"},
        {"\\\\?\\C:\\x.dll", "x.dll"},
        {"\\\\?\\UNC\\server\\share\\x.dll", "x.dll"},
        {"\\\\.\\COM1\\x.dll", "x.dll"},
        {"/", ""},
        {"./", ""},
        // Leaving the target.
        {"../evil.dll", std::nullopt},
        {"a/../../b.txt", std::nullopt},
        {"..\\evil.dll", std::nullopt},
        {"C:..\\evil.dll", std::nullopt},
        // A drive further on is a part with a colon.
        {"a/C:/x.dll", std::nullopt},
        {"./C:/x.dll", std::nullopt},
        // Not a Windows file name.
        {std::string("a\0b", 3), std::nullopt},
        {"ab:c", std::nullopt},
        {"x/a:b", std::nullopt},
        {"what?.txt", std::nullopt},
        {"a*", std::nullopt},
        {"a<b", std::nullopt},
        {"a>b", std::nullopt},
        {"a|b", std::nullopt},
        {"a\"b", std::nullopt},
        {"tab\there", std::nullopt},
        {"del\x7F", std::nullopt},
        {"name.", std::nullopt},
        {"name ", std::nullopt},
        {"dir./x", std::nullopt},
        {"...", std::nullopt},
        {"\xFF\xFE", std::nullopt},
        {repeat("a", 255), repeat("a", 255)},
        {repeat("a", 256), std::nullopt},
        {repeat("\xC3\xA9", 255), repeat("\xC3\xA9", 255)},  // counted in UTF-16 units, not bytes
        // 127 characters of two UTF-16 units each, and one more.
        {repeat("\xF0\x9F\x98\x80", 127), repeat("\xF0\x9F\x98\x80", 127)},
        {repeat("\xF0\x9F\x98\x80", 128), std::nullopt},
        // Device names, by their stem, in any ASCII case.
        {"con.txt", std::nullopt},
        {"CON", std::nullopt},
        {"a/Nul.tar.gz", std::nullopt},
        {"prn", std::nullopt},
        {"aux .txt", std::nullopt},
        {"LPT1", std::nullopt},
        {"com9.log", std::nullopt},
        {"COM\u00B9", std::nullopt},
        {"lpt\u00B3.txt", std::nullopt},
        {"conin$", std::nullopt},
        {"CONOUT$.x", std::nullopt},
        {"clock$", std::nullopt},
        {"COM0", "COM0"},
        {"LPT10", "LPT10"},
        {"console.txt", "console.txt"},
        {"xcon", "xcon"},
        {"COM\u2074", "COM\u2074"},
        {"Ol\xC3\xA1.txt", "Ol\xC3\xA1.txt"},
    };
    // EXPECT lets the remaining names run after a wrong one. The names are std::string because one
    // holds a NUL byte, which a plain C string would end at.
    for (const Case& c : cases) EXPECT_EQ(safe_entry_path(c.name), c.safe) << "name: " << c.name;
}

// ---- The release file ----

TEST_F(PackageFolder, the_release_file_must_agree_with_the_manifest_release) {
    // Three outcomes are told apart: accepted without a warning, refused with one, and refused
    // without one. The warning marks a release file that could be read but holds other values.
    struct Case {
        std::string what;
        std::optional<std::string> root_release;  // the root release file's content
        std::string other_entry;                  // an extra entry holding a matching release file
        bool accepted;
        bool warned;
    };
    // A well-formed file with a different value, such as version "1.2.1", expects the warning. One
    // that can't be taken as a release at all, such as version 1 as a number, a repeated member or
    // text after the object, is refused without it. The last three cases have no release file
    // under the exact root name.
    const std::vector<Case> cases{
        {"matching", kMatchingRelease, "", true, false},
        {"the other component name, members in another order",
         R"({"exe":"ulmora-client.exe","version":"1.2.0","arch":"x64","component":"ul-mora"})", "", true, false},
        {"an extra member",
         R"({"component":"ulmora","arch":"x64","version":"1.2.0","exe":"ulmora-client.exe","notes":[1]})", "", true,
         false},
        {"white space around", " \n" + kMatchingRelease + "\n ", "", true, false},
        {"component in another case",
         R"({"component":"Ulmora","arch":"x64","version":"1.2.0","exe":"ulmora-client.exe"})", "", false, true},
        {"arch upper case", R"({"component":"ulmora","arch":"X64","version":"1.2.0","exe":"ulmora-client.exe"})", "",
         false, true},
        {"another version", R"({"component":"ulmora","arch":"x64","version":"1.2.1","exe":"ulmora-client.exe"})", "",
         false, true},
        {"version with a space", R"({"component":"ulmora","arch":"x64","version":"1.2.0 ","exe":"ulmora-client.exe"})",
         "", false, true},
        {"another executable", R"({"component":"ulmora","arch":"x64","version":"1.2.0","exe":"other.exe"})", "", false,
         true},
        {"the launcher's component",
         R"({"component":"launcher","arch":"x64","version":"1.2.0","exe":"ulmora-client.exe"})", "", false, true},
        {"version a number", R"({"component":"ulmora","arch":"x64","version":1,"exe":"ulmora-client.exe"})", "", false,
         false},
        {"member missing", R"({"component":"ulmora","arch":"x64","version":"1.2.0"})", "", false, false},
        {"member twice",
         R"({"component":"ulmora","arch":"x64","version":"1.2.0","version":"1.2.0","exe":"ulmora-client.exe"})", "",
         false, false},
        {"text after the object", kMatchingRelease + " {}", "", false, false},
        {"array form", R"(["ulmora","x64","1.2.0","ulmora-client.exe"])", "", false, false},
        {"malformed", R"({"component":"ulmora")", "", false, false},
        {"not UTF-8", R"({"component":"ulmora","arch":"x64","version":"1.2.0","exe":"ulmora-client.exe","n":"\xFF"})",
         "", false, false},
        {"only in a sub-folder", std::nullopt, "data/tovik-release.json", false, false},
        {"only under another case", std::nullopt, "Tovik-Release.json", false, false},
        {"none", std::nullopt, "", false, false},
    };
    // One text serves all refusals, whatever the cause; the difference is seen in the log alone.
    // It is fetched here because the bundles are installed in SetUp.
    const std::string mismatch = locale::translate("install-error-release-mismatch");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture belongs to the fixture and lives through the whole loop, so a warning from
        // the case before would be counted for this one.
        log.clear();
        ArchiveBuilder builder;
        builder.file("bin/game.dll", "code");
        // The extra entry holds content that would be accepted. If the check took a release file
        // from a sub-folder or matched its name without regard to case, the case would pass
        // verification and fail here.
        if (!c.other_entry.empty()) builder.file(c.other_entry, kMatchingRelease);
        if (c.root_release) builder.release(*c.root_release);
        const PackageStatus verified =
            verify_package_release(open_archive(builder.bytes()), kGameComponents, manifest_release());
        if (c.accepted) {
            EXPECT_TRUE(verified) << verified.error();
        } else {
            ASSERT_FALSE(verified);
            EXPECT_EQ(verified.error(), mismatch);
        }
        // Checked in both directions: a warning that should not be there fails the case just as a
        // lacking one does.
        EXPECT_EQ(log.contains_fragment(Level::warning, "package metadata does not match the manifest"), c.warned);
    }
}

// The logged package values are component, arch, version and executable, in that order, as the
// package spells them. The manifest's side has three values, because it carries no component.
TEST_F(PackageFolder, a_mismatch_is_logged_with_both_sets_of_values) {
    ArchiveBuilder builder;
    builder.release(R"({"component":"Ulmora","arch":"X64","version":"1.3.0","exe":"game.exe"})");
    EXPECT_FALSE(verify_package_release(open_archive(builder.bytes()), kGameComponents, manifest_release()));
    EXPECT_TRUE(log.contains(Level::warning,
                             "package metadata does not match the manifest: package "
                             "Ulmora/X64/1.3.0/game.exe, manifest x64/1.2.0/ulmora-client.exe"));
}

TEST_F(PackageFolder, a_release_file_that_fails_its_checksum_is_a_mismatch) {
    ArchiveBuilder builder;
    // Stored without compression, so that the version appears in the archive as plain text and
    // patch can find it.
    builder.file(std::string(kReleaseFileName), kMatchingRelease, ZIP_CM_STORE);
    auto bytes = builder.bytes();
    // The content now says 1.2.1 while the header keeps the checksum of 1.2.0. Read without the
    // checksum test, it would be a plain version mismatch and log the warning; that no warning
    // appears shows that the reading itself failed.
    patch(bytes, "1.2.0", "1.2.1");
    const PackageStatus verified = verify_package_release(open_archive(bytes), kGameComponents, manifest_release());
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), locale::translate("install-error-release-mismatch"));
    EXPECT_FALSE(log.contains_fragment(Level::warning, "package metadata"));
}

// ---- Extraction ----

TEST_F(PackageFolder, entries_are_written_below_the_target_by_their_safe_paths) {
    // The first file is not in the archive and must survive. The second is longer than its
    // replacement "new", so leftover text would show if the old content were merely overwritten
    // from the start.
    write_file(target / "old.txt", "left from the earlier version");
    write_file(target / "readme.txt", "a longer text of the earlier version");
    // The root release file is added but must not be written, while the one under "data" is an
    // ordinary file. "also-empty\" is added as a file, not with folder(): the trailing separator
    // alone has to make it a folder.
    ArchiveBuilder builder;
    builder.release(kMatchingRelease)
        .file(std::string(kExe), "client", ZIP_CM_STORE)
        .file("readme.txt", "new")
        .file("a/../b.txt", "b")
        .file("C:\\tools\\x.dll", "x")
        .file("/tools/y.dll", "y", ZIP_CM_STORE)
        .file("data/tovik-release.json", "kept")
        .file("deep/er/still/z.bin", std::string(100000, 'z'))
        .file("caf\x82.txt", "a legacy name", ZIP_CM_DEFLATE, ZIP_FL_ENC_CP437)
        .folder("empty")
        .file("also-empty\\", "");
    ASSERT_TRUE(extract(builder)) << "extraction failed";

    // In code page 437 the byte 0x82 is an e with an acute accent, so the legacy name must arrive
    // on disk as the proper Unicode name. The 100,000-byte file checks content that is too long
    // for a trivial read.
    const std::vector<std::pair<fs::path, std::string>> files{
        {fs::path(kExe), "client"},
        {"readme.txt", "new"},
        {"b.txt", "b"},
        {fs::path("tools") / "x.dll", "x"},
        {fs::path("tools") / "y.dll", "y"},
        {fs::path("data") / "tovik-release.json", "kept"},
        {fs::path("deep") / "er" / "still" / "z.bin", std::string(100000, 'z')},
        {"old.txt", "left from the earlier version"},
        {fs::path(u8"caf\u00E9.txt"), "a legacy name"},
    };
    for (const auto& [path, content] : files) EXPECT_EQ(read_file(target / path), content) << path;
    EXPECT_TRUE(fs::is_directory(target / "empty"));
    EXPECT_TRUE(fs::is_directory(target / "also-empty"));
    EXPECT_FALSE(fs::exists(target / kReleaseFileName));
    // "a/../b.txt" passes through "a" in its name, but the name is resolved first, so no such
    // folder is created on the way.
    EXPECT_FALSE(fs::exists(target / "a"));
    EXPECT_FALSE(fs::exists(root / "tools"));
}

TEST_F(PackageFolder, an_unsafe_name_stops_the_extraction_and_is_shown) {
    // The first two names leave the target; the others stay inside it but aren't valid Windows
    // file names. All four give the same kind of error.
    for (const std::string_view name : {"../evil.dll", "a/../../b.txt", "con.txt", "what?.txt"}) {
        SCOPED_TRACE(name);
        ArchiveBuilder builder;
        builder.file("first.txt", "1").file(std::string(name), "bad").file("after.txt", "2");
        const PackageStatus extracted = extract(builder);
        ASSERT_FALSE(extracted);
        // The message shows the name as the archive stores it, not a resolved path.
        EXPECT_EQ(extracted.error(), "Package rejected: unsafe path (" + std::string(name) + ")");
        // Extraction works in archive order and doesn't undo: the entry before the bad one stays
        // on disk, and the one after it is never reached.
        EXPECT_EQ(read_file(target / "first.txt"), "1");
        EXPECT_FALSE(fs::exists(target / "after.txt"));
        // These are the places the two climbing names would lead to from the target: "../evil.dll"
        // and "a/../../b.txt" both end in root.
        EXPECT_FALSE(fs::exists(root / "evil.dll"));
        EXPECT_FALSE(fs::exists(root / "b.txt"));
    }
}

TEST_F(PackageFolder, content_that_differs_from_its_header_fails_and_keeps_what_came_before) {
    struct Case {
        std::string what;
        zip_int32_t method;
        // Works on the finished bytes, since libzip itself writes headers that agree with the
        // content.
        std::function<void(std::vector<std::byte>&)> damage;
        std::string error;
    };
    const std::string content = "the content of the damaged entry";
    // The first case must be stored uncompressed for patch to find the word, and neither entry
    // name contains it, so the hit is in the content. In the second, 8 bytes are declared while
    // the text has 32, so unpacking yields more than the header allows.
    const std::vector<Case> cases{
        {"a flipped byte", ZIP_CM_STORE, [](auto& bytes) { patch(bytes, "content", "c0ntent"); }, "Invalid checksum"},
        {"more content than declared", ZIP_CM_DEFLATE, [](auto& bytes) { declare_size(bytes, 8); },
         "File is larger than its declared uncompressed size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(target);
        fs::create_directories(target);
        ArchiveBuilder builder;
        builder.file("data/damaged.bin", content, c.method).file("after.txt", "2");
        auto bytes = builder.bytes();
        c.damage(bytes);
        const PackageStatus extracted = extract_package(open_archive(bytes), target, kExe);
        ASSERT_FALSE(extracted);
        // A game extraction puts the full path on disk before the reader's text. The launcher's
        // extraction of the same damaged bytes must give the bare text.
        EXPECT_EQ(extracted.error(), "Failed to extract " + shown(target / "data" / "damaged.bin") + ": " + c.error);
        EXPECT_FALSE(fs::exists(target / "after.txt"));

        // The launcher's update shows the reader's text alone.
        fs::create_directories(root / "staging");
        const PackageStatus staged = extract_launcher_package(open_archive(bytes), root / "staging", {"tovik.exe"});
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error(), c.error);
    }
}

TEST_F(PackageFolder, the_executable_must_be_a_file_after_extraction) {
    {
        ArchiveBuilder builder;
        builder.file("bin/game.dll", "code");
        const PackageStatus extracted = extract(builder);
        ASSERT_FALSE(extracted);
        EXPECT_EQ(extracted.error(), "Package is missing the executable ulmora-client.exe");
    }
    {
        ArchiveBuilder builder;
        // A folder with the executable's name: that something exists under the name is not enough,
        // it has to be a file.
        builder.folder(std::string(kExe));
        const PackageStatus extracted = extract(builder);
        ASSERT_FALSE(extracted);
        EXPECT_EQ(extracted.error(), "Package is missing the executable ulmora-client.exe");
    }
    // The launcher's staging folder needs no executable.
    ArchiveBuilder builder;
    // The same content that was refused for the game above, now accepted, since the launcher's
    // extraction has no such demand.
    builder.file("bin/game.dll", "code");
    fs::create_directories(root / "staging");
    EXPECT_TRUE(extract_launcher_package(open_archive(builder.bytes()), root / "staging", {"tovik.exe"}));
}

TEST_F(PackageFolder, an_archive_with_zip64_end_records_is_read_whole) {
    // More entries than the classic end record can count make libzip write the ZIP64 end records.
    // The filler entries all lead to the root release file, which is never written, so the case
    // costs no disk; the entry after them must still arrive.
    constexpr int kFillers = 65536;
    // The classic end record counts entries in 16 bits, at most 65,535. With the client and the
    // last file there are 65,538 here.
    ArchiveBuilder builder;
    builder.file(std::string(kExe), "client");
    // "f0/../tovik-release.json" resolves to the root release file, as do the others. The number
    // keeps the stored names different, because libzip refuses to add a name twice.
    for (int i = 0; i < kFillers; ++i)
        builder.file("f" + std::to_string(i) + "/../tovik-release.json", "", ZIP_CM_STORE);
    builder.file("last.txt", "after the filler");
    auto bytes = builder.bytes();
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Guards the premise: without the ZIP64 end record in the bytes, the rest would pass and prove
    // nothing about it.
    ASSERT_NE(all.find(std::string_view("PK\x06\x06", 4)), std::string_view::npos) << "no ZIP64 end record";

    ASSERT_TRUE(extract_package(open_archive(bytes), target, kExe));
    EXPECT_EQ(read_file(target / "last.txt"), "after the filler");
    // The executable and last.txt, nothing else: neither a release file nor one of the "f0"
    // folders was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 2);
}

TEST_F(PackageFolder, a_link_entry_is_refused) {
    ArchiveBuilder builder;
    // The mode belongs to the entry added last, so "lib/current" becomes a symbolic link whose
    // content is its target. The name itself would be acceptable; the refusal comes from the file
    // type, though the message is the one for an unsafe path.
    builder.file(std::string(kExe), "client").file("lib/current", "../../outside").unix_mode(0120777);
    const PackageStatus extracted = extract(builder);
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.error(), "Package rejected: unsafe path (lib/current)");
    EXPECT_FALSE(fs::exists(target / "lib" / "current"));
}

// Links planted in the game folder by someone else: no entry is written through one.
TEST_F(PackageFolder, a_planted_link_in_the_target_is_not_followed) {
    // Outside the game folder, but still inside the test's root, so clean-up covers it.
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    write_file(outside / "victim.txt", "untouched");
    fs::create_directory_symlink(outside, target / "data");
    fs::create_symlink(outside / "victim.txt", target / "settings.ini");

    struct Case {
        std::string entry;
        std::string error;
    };
    // A link in place of a folder and one in place of a file give different messages. For
    // "data/new/file.txt" the message names the folder that was to be created, "data/new",
    // although the link is its parent "data".
    const std::vector<Case> cases{
        {"data/victim.txt", "Failed to create " + shown(target / "data") + ": is a symbolic link"},
        {"data/new/file.txt", "Failed to create " + shown(target / "data" / "new") + ": is a symbolic link"},
        {"data/", "Failed to create " + shown(target / "data") + ": is a symbolic link"},
        {"settings.ini", "Couldn't write " + shown(target / "settings.ini") +
                             " \u2014 close the game and try again (is a symbolic link)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ArchiveBuilder builder;
        builder.file(c.entry, "replaced");
        const PackageStatus extracted = extract(builder);
        ASSERT_FALSE(extracted);
        EXPECT_EQ(extracted.error(), c.error);
    }
    // The file outside keeps its text and is still the sole entry there, so neither "new" nor
    // another file was created through the link.
    EXPECT_EQ(read_file(outside / "victim.txt"), "untouched");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

// A file is never opened for truncation: a second name of a file outside would have that file's
// bytes replaced. A plain file of the game's own is replaced.
TEST_F(PackageFolder, a_planted_hard_link_in_the_target_is_refused_and_a_plain_file_replaced) {
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    write_file(outside / "victim.txt", "untouched");
    // A hard link is a second name for the same file, so it looks like an ordinary file and a
    // check for symbolic links doesn't notice it.
    fs::create_hard_link(outside / "victim.txt", target / "linked.dat");
    write_file(target / "plain.dat", "old content, longer than the new");

    struct Case {
        std::string entry;
        std::string error;  // empty: extracted
    };
    const std::vector<Case> cases{
        {"linked.dat", "Couldn't write " + shown(target / "linked.dat") +
                           " \u2014 close the game and try again (the file has other links (a hard link))"},
        {"plain.dat", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ArchiveBuilder builder;
        // The executable is included because the accepted case would otherwise fail for lacking
        // it.
        builder.file(c.entry, "replaced").file(std::string(kExe), "client");
        const PackageStatus extracted = extract(builder);
        if (c.error.empty()) {
            ASSERT_TRUE(extracted) << extracted.error();
            EXPECT_EQ(read_file(target / c.entry), "replaced");
        } else {
            ASSERT_FALSE(extracted);
            EXPECT_EQ(extracted.error(), c.error);
        }
    }
    EXPECT_EQ(read_file(outside / "victim.txt"), "untouched");
    // Two names are left, the original and "linked.dat": the refusal didn't remove or replace the
    // link either.
    EXPECT_EQ(fs::hard_link_count(outside / "victim.txt"), 2u);
}

TEST_F(PackageFolder, only_the_executable_may_run_whatever_the_archive_says) {
    // The modes are the reverse of what must come out: the executable has no execute bit at 0644,
    // while the script has all of them plus set-user-ID at 04777 and the library has 0755.
    ArchiveBuilder builder;
    builder.file(std::string(kExe), "client")
        .unix_mode(0100644)
        .file("tool.sh", "#!/bin/sh")
        .unix_mode(0104777)
        .file("lib/plugin.so", "code")
        .unix_mode(0100755);
    ASSERT_TRUE(extract(builder));
    const auto perms = [&](const fs::path& p) { return fs::status(target / p).permissions(); };
    // The executable gets its owner's execute bit although the archive didn't grant it.
    EXPECT_NE(perms(kExe) & fs::perms::owner_exec, fs::perms::none);
    for (const fs::path& p : {fs::path("tool.sh"), fs::path("lib") / "plugin.so"}) {
        EXPECT_EQ(
            perms(p) & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec | fs::perms::set_uid),
            fs::perms::none)
            << p;
        // 04777 also lets group and others write, and that must not reach the disk either.
        EXPECT_EQ(perms(p) & (fs::perms::group_write | fs::perms::others_write), fs::perms::none) << p;
    }
}

// libzip turns a NUL of a stored name into a space, so the entry would be written under a name the
// package never stored; both profiles refuse it, and it never stands in for the release file.
TEST_F(PackageFolder, a_stored_name_holding_a_nul_is_refused_and_is_no_release_file) {
    // Built by count, since a NUL inside a string literal would end the text at that point.
    const std::string nul(1, '\0');
    ArchiveBuilder builder;
    // The "#" holds the place of the NUL. libzip takes names as C strings, so the byte can't be
    // added through it and is patched in afterwards at the same length.
    builder.file(std::string(kExe), "client").file("planted.dll#.txt", "not ours");
    auto bytes = builder.bytes();
    patch(bytes, "planted.dll#", "planted.dll" + nul);
    patch(bytes, "planted.dll#", "planted.dll" + nul);  // the central directory's copy
    const PackageStatus extracted = extract_package(open_archive(bytes), target, kExe);
    ASSERT_FALSE(extracted);
    // The message carries the name as libzip reports it, with a space where the NUL is stored.
    EXPECT_EQ(extracted.error(), "Package rejected: unsafe path (planted.dll .txt)");
    fs::create_directories(root / "staging");
    const PackageStatus staged = extract_launcher_package(open_archive(bytes), root / "staging", {"tovik.exe"});
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error(), extracted.error());
    // This check goes over the entries without a target folder and has to refuse the package with
    // the same text.
    const PackageStatus checked = check_package_entries(open_archive(bytes));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), extracted.error());
    EXPECT_FALSE(fs::exists(target / "planted.dll .txt"));
    EXPECT_FALSE(fs::exists(target / "planted.dll"));
    EXPECT_FALSE(fs::exists(root / "staging" / "planted.dll .txt"));

    // "tovik-release.json\0" plus one byte, which libzip reads as the release file's name and a space.
    ArchiveBuilder lookalike;
    // The content is a matching release file, so if the entry were taken for the real one,
    // verification would succeed. Two place-holders are used: one becomes the NUL, the other stays
    // as the byte after it.
    lookalike.file("tovik-release.json##", kMatchingRelease).file(std::string(kExe), "client");
    auto faked = lookalike.bytes();
    patch(faked, "tovik-release.json##", "tovik-release.json" + nul + "#");
    patch(faked, "tovik-release.json##", "tovik-release.json" + nul + "#");
    const PackageStatus verified = verify_package_release(open_archive(faked), kGameComponents, manifest_release());
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), "The package doesn't match the expected release. Please try again.");
}

TEST(PackageArchive, bytes_that_are_no_archive_do_not_open) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text", "not an archive at all"},
        // libzip itself takes zero bytes for an archive without entries.
        {"nothing", ""},
    };
    // Both inputs expect the same error text, so the reader has to turn down the empty input
    // itself instead of relying on libzip.
    for (const auto& c : cases) {
        std::vector<std::byte> bytes;
        for (char ch : c.bytes) bytes.push_back(static_cast<std::byte>(ch));
        const auto archive = PackageArchive::open_memory(bytes);
        ASSERT_FALSE(archive) << c.what;
        EXPECT_EQ(archive.error(), "Not a zip archive") << c.what;
    }
}

TEST(PackageArchive, a_damaged_archive_does_not_open) {
    const std::string text = "not an archive at all";
    std::vector<std::byte> bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    const auto archive = PackageArchive::open_memory(bytes);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error(), "Not a zip archive");
}

TEST_F(PackageFolder, a_package_file_is_read_from_disk) {
    ArchiveBuilder builder;
    builder.release(kMatchingRelease).file(std::string(kExe), "client");
    const auto bytes = builder.bytes();
    const fs::path package = root / "ulmora-1.2.0-x64.zip";
    // The archive is binary; the view carries its length, so NUL bytes inside don't cut it short.
    write_file(package, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    const auto archive = PackageArchive::open_file(package);
    ASSERT_TRUE(archive) << archive.error();
    // The same open archive is used for the check and then for the extraction, so reading the
    // release file must not use it up.
    EXPECT_TRUE(verify_package_release(*archive, kGameComponents, manifest_release()));
    EXPECT_TRUE(extract_package(*archive, target, kExe));
    EXPECT_EQ(read_file(target / kExe), "client");

    // A file that doesn't exist comes back as a failed result, not as an exception.
    EXPECT_FALSE(PackageArchive::open_file(root / "missing.zip"));
}

}  // namespace
}  // namespace tovik::games
