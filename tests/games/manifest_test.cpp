// Reading the release manifest: what makes the document invalid, which releases are skipped, the
// processor preference and the bundle label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "games/manifest.hpp"

namespace tovik::games {
namespace {

// The tests build manifest text with release() and manifest(), pass it to parse_manifest() with
// its two switches for plain HTTP and an ARM64 machine, and inspect the result. Faults end in one
// of three ways: the whole document is refused with a translated error, one release is skipped
// with a warning, or something is dropped silently. A log Capture opened before the parse tells
// the last two apart. The expected messages come from the same translations the reader uses, so
// the catalogues must be installed before a test runs. The digest here has the 64 hex digits a
// release needs, so it passes unless a case replaces it.
const std::string kDigest(64, 'a');

// The bundles are shared by the whole process, so later tests find them installed and skip the
// work.
void install_catalogues() {
    if (!locale::bundles_installed())
        (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
}

// One release object; `extra` is spliced in after the required keys (it may override none of them,
// the reader refuses a key given twice).
std::string release(std::string component, std::string exe = "ulmora-client.exe", std::string url = "https://cdn.test/p.zip",
                    std::string sha256 = kDigest, std::string version = "1.2.3", std::string extra = "") {
    // The values go in without JSON escaping, so callers must pass text that is already escaped.
    // The text in `extra` has to bring its own leading comma.
    return R"({"component": ")" + component + R"(", "version": ")" + version + R"(", "url": ")" + url +
           R"(", "sha256": ")" + sha256 + R"(", "exe": ")" + exe + "\"" + extra + "}";
}

std::string manifest(const std::vector<std::string>& releases, std::string extra = "") {
    std::string list;
    // The separator goes before each item but the first, since JSON allows no trailing comma.
    for (const auto& r : releases) list += (list.empty() ? "" : ", ") + r;
    return R"({"schema": 1, "releases": [)" + list + "]" + extra + "}";
}

// Translating with an empty error leaves the fixed part of the message. This works as a prefix as
// long as the catalogue puts the error text last.
std::string invalid_prefix() { return locale::translate("manifest-error-invalid", {{"error", std::string()}}); }

class ManifestReading : public ::testing::Test {
protected:
    void SetUp() override { install_catalogues(); }
};

TEST_F(ManifestReading, a_fault_of_the_document_or_of_any_release_record_makes_the_whole_manifest_invalid) {
    // A sound release placed beside a faulty one shows that a malformed record spoils the whole
    // document. A well-formed record with an unacceptable value costs only itself, as a later test
    // shows.
    const std::string good = release("other");
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"not JSON", "{schema: 1}"},
        {"trailing text", manifest({good}) + " x"},
        {"document as an array", R"([1, []])"},
        {"release as an array", manifest({R"(["ulmora", "1", "https://a", ")" + kDigest + R"(", 0, null, false, null, "a.exe"])"})},
        {"schema missing", R"({"releases": []})"},
        {"schema given twice", R"({"schema": 1, "schema": 1})"},
        {"schema as a string", R"({"schema": "1"})"},
        {"schema negative", R"({"schema": -1})"},
        {"releases null", R"({"schema": 1, "releases": null})"},
        {"bundle_version a number", R"({"schema": 1, "bundle_version": 1})"},
        {"release without exe", manifest({good, R"({"component": "ulmora", "version": "1", "url": "https://a", "sha256": ")" +
                                                    kDigest + R"("})"})},
        {"size null", manifest({good, release("ulmora", "a.exe", "https://a", kDigest, "1", R"(, "size": null)")})},
        {"size negative", manifest({release("ulmora", "a.exe", "https://a", kDigest, "1", R"(, "size": -5)")})},
        {"encrypted as a string", manifest({release("ulmora", "a.exe", "https://a", kDigest, "1", R"(, "encrypted": "true")")})},
        {"encrypted null", manifest({release("ulmora", "a.exe", "https://a", kDigest, "1", R"(, "encrypted": null)")})},
        {"signature a number", manifest({release("ulmora", "a.exe", "https://a", kDigest, "1", R"(, "signature": 5)")})},
        {"component null", manifest({R"({"component": null, "version": "1", "url": "https://a", "sha256": ")" + kDigest +
                                     R"(", "exe": "a.exe"})"})},
        {"version given twice", manifest({release("ulmora", "a.exe", "https://a", kDigest, "1", R"(, "version": "2")")})},
    };
    for (const auto& c : cases) {
        auto read = parse_manifest(c.body, false, false);
        ASSERT_FALSE(read) << c.what;
        EXPECT_TRUE(read.error().starts_with(invalid_prefix())) << c.what << ": " << read.error();
        // A message longer than the bare prefix proves that some detail follows it.
        EXPECT_GT(read.error().size(), invalid_prefix().size()) << c.what << ": the fault is described";
    }
}

TEST_F(ManifestReading, only_schema_1_is_read_and_another_number_asks_for_a_launcher_update) {
    // The release in this document is sound, so the schema number alone causes the refusal.
    auto newer = parse_manifest(R"({"schema": 2, "releases": [)" + release("ulmora") + "]}", false, false);
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error(), locale::translate("manifest-error-schema", {{"schema", 2.0}}));

    // Leaving out "releases" is allowed and gives an empty list, whereas "releases": null is
    // invalid in the test above.
    auto bare = parse_manifest(R"({"schema": 1})", false, false);
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_TRUE(bare->releases.empty());
    EXPECT_FALSE(bare->launcher);
    EXPECT_FALSE(bare->bundle_version);
}

TEST_F(ManifestReading, every_field_is_carried_unchanged_and_unknown_keys_are_ignored) {
    // 16 digits plus 48 make the required 64. Upper case is accepted and must come back as it was
    // given, not lowered.
    const std::string upper_digest = "ABCDEF0123456789" + std::string(48, 'F');
    // The size is the largest 64-bit unsigned value, which a detour through a double would round.
    // The padded version and the mixed-case address and file name would likewise show up any
    // tidying by the reader.
    const std::string body = R"({"schema": 1, "future": {"x": [1, null]}, "releases": [)" +
                             release("ulmora", "Ulmora-Client.EXE", "HTTPS://Cdn.Test/U.zip", upper_digest, " 2.0.0 ",
                                     R"(, "size": 18446744073709551615, "signature": "c2ln", "encrypted": true,)"
                                     R"( "min_supported_version": "1.0.0", "channel": "beta")") +
                             ", " + release("launcher", "tovik.exe", "https://cdn.test/l.pkg", kDigest, "0.1.7",
                                            R"(, "signature": null, "min_supported_version": null)") +
                             "]}";
    auto read = parse_manifest(body, false, false);
    ASSERT_TRUE(read) << read.error();
    // The document holds two releases but the map gets one, because the launcher's goes into its
    // own field.
    ASSERT_EQ(read->releases.size(), 1u);
    EXPECT_EQ(read->releases.at("ulmora"),
              (ManifestRelease{" 2.0.0 ", "HTTPS://Cdn.Test/U.zip", upper_digest, "Ulmora-Client.EXE", "c2ln", "1.0.0", "x64",
                               18446744073709551615ull, true}));
    ASSERT_TRUE(read->launcher);
    // A null signature or min_supported_version reads the same as a missing one. A missing size
    // becomes 0 and a missing encrypted flag false, but null for either of those two makes the
    // manifest invalid.
    EXPECT_EQ(*read->launcher, (ManifestRelease{"0.1.7", "https://cdn.test/l.pkg", kDigest, "tovik.exe", std::nullopt,
                                                std::nullopt, "x64", 0, false}));
}

TEST_F(ManifestReading, a_release_that_fails_its_checks_is_skipped_with_a_warning_and_the_others_stay) {
    const std::string http_refusal =
        locale::translate("install-error-insecure-url", {{"url", std::string("http://cdn.test/p.zip")}});
    // An exe must be a bare file name ending in ".exe", in either case. "C:game.exe" has no slash,
    // yet on Windows it names a file on a given drive, so it is refused too. The four backslashes
    // in the source become two in the JSON and one in the name that is read. A version of blanks
    // alone counts as empty, while " 1.0 " passes.
    const struct {
        std::string exe, url, sha256, version;
        bool allow_http;
        std::string reason;  // empty: accepted
    } cases[] = {
        {"game", "https://a", kDigest, "1", false, "invalid exe: game"},
        {"bin/game.exe", "https://a", kDigest, "1", false, "invalid exe: bin/game.exe"},
        {"bin\\\\game.exe", "https://a", kDigest, "1", false, "invalid exe: bin\\game.exe"},
        {"C:game.exe", "https://a", kDigest, "1", false, "invalid exe: C:game.exe"},
        {"..", "https://a", kDigest, "1", false, "invalid exe: .."},
        {"exe", "https://a", kDigest, "1", false, "invalid exe: exe"},
        {"", "https://a", kDigest, "1", false, "invalid exe: "},
        {"game.exe.zip", "https://a", kDigest, "1", false, "invalid exe: game.exe.zip"},
        {"a.exe", "https://a", kDigest, "1", false, ""},
        {"B.ExE", "https://a", kDigest, "1", false, ""},
        {"a.exe", "https://a", std::string(63, 'a'), "1", false, "invalid sha256"},
        {"a.exe", "https://a", std::string(65, 'a'), "1", false, "invalid sha256"},
        {"a.exe", "https://a", std::string(63, 'a') + "g", "1", false, "invalid sha256"},
        {"a.exe", "https://a", std::string(64, 'E'), "1", false, ""},
        {"a.exe", "http://cdn.test/p.zip", kDigest, "1", false, http_refusal},
        {"a.exe", "http://cdn.test/p.zip", kDigest, "1", true, ""},
        {"a.exe", "HtTpS://cdn.test/p.zip", kDigest, "1", false, ""},
        {"a.exe", "https://a", kDigest, "   ", false, "empty version"},
        {"a.exe", "https://a", kDigest, "", false, "empty version"},
        {"a.exe", "https://a", kDigest, " 1.0 ", false, ""},
        // The checks stop at the first refusal, in the order exe, digest, address, version.
        {"x", "http://a", "zz", " ", false, "invalid exe: x"},
        {"a.exe", "http://a", "zz", " ", false, "invalid sha256"},
    };
    for (const auto& c : cases) {
        // The second release is sound in each case, so its presence afterwards shows that skipping
        // one leaves the other in place.
        const std::string body = manifest({release("ulmora", c.exe, c.url, c.sha256, c.version), release("other")});
        // Opened before the parse and anew for each case, so the captured lines belong to this
        // case alone.
        engine::log::Capture capture;
        auto read = parse_manifest(body, c.allow_http, false);
        ASSERT_TRUE(read) << c.exe << " " << c.url << ": " << read.error();
        EXPECT_TRUE(read->releases.contains("other")) << c.reason;
        EXPECT_EQ(read->releases.contains("ulmora"), c.reason.empty()) << c.exe << " " << c.url << " " << c.sha256;
        if (c.reason.empty()) {
            EXPECT_TRUE(capture.lines().empty()) << c.exe;
        } else {
            EXPECT_EQ(capture.lines(), (std::vector<engine::log::CapturedLine>{
                                           {engine::log::Level::warning, "Manifest release ulmora ignored: " + c.reason}}));
        }
    }
}

// The launcher's release names the program's own file, which ends in ".exe" only on Windows; the
// game's client is a Windows program on every system, and no name may hold a folder.
TEST_F(ManifestReading, only_the_launcher_release_outside_windows_may_name_a_file_without_the_exe_ending) {
#ifdef _WIN32
    constexpr bool bare_launcher_ok = false;
#else
    constexpr bool bare_launcher_ok = true;
#endif
    const struct {
        const char* component;
        const char* exe;
        bool accepted;
    } cases[] = {
        {"launcher", "tovik_launcher", bare_launcher_ok},
        {"launcher-arm64", "tovik_launcher", bare_launcher_ok},
        {"launcher", "tovik.exe", true},
        {"launcher", "bin/tovik_launcher", false},
        {"launcher", "..", false},
        {"launcher", "", false},
        {"ulmora", "ulmora-client", false},
    };
    for (const auto& c : cases) {
        engine::log::Capture capture;
        // The ARM64 switch is on just for "launcher-arm64", which another machine would drop
        // whatever its file name. The std::string makes this a comparison of text, where two plain
        // pointers would compare addresses.
        auto read = parse_manifest(manifest({release(c.component, c.exe)}), false, c.component == std::string("launcher-arm64"));
        ASSERT_TRUE(read) << read.error();
        // Both launcher components end up in the launcher field, so the prefix decides where to
        // look for the result.
        const bool kept = std::string_view(c.component).starts_with("launcher") ? read->launcher.has_value()
                                                                                : read->releases.contains(c.component);
        EXPECT_EQ(kept, c.accepted) << c.component << " " << c.exe;
    }
}

TEST_F(ManifestReading, an_arm64_machine_prefers_arm64_releases_and_other_machines_drop_them_silently) {
    // The host in each address names the machine the build is for, so the address that comes back
    // shows which record was chosen. "tools" has no ARM64 build and "extras" has nothing else,
    // which covers a gap on either side.
    const std::string body =
        manifest({release("ulmora", "x.exe", "https://x64/u"), release("ulmora-arm64", "a.exe", "https://arm/u"),
                  release("tools", "t.exe", "https://x64/t"), release("launcher", "l.exe", "https://x64/l"),
                  release("launcher-arm64", "l.exe", "https://arm/l"), release("extras-arm64", "e.exe", "https://arm/e")});
    const struct {
        bool arm64;
        const char* ulmora_url;
        const char* ulmora_arch;
        const char* launcher_url;
        bool has_extras;
    } cases[] = {
        {false, "https://x64/u", "x64", "https://x64/l", false},
        {true, "https://arm/u", "arm64", "https://arm/l", true},
    };
    for (const auto& c : cases) {
        engine::log::Capture capture;
        auto read = parse_manifest(body, false, c.arm64);
        ASSERT_TRUE(read) << read.error();
        // Leaving out a build for another machine is normal and must not log a warning.
        EXPECT_TRUE(capture.lines().empty());
        EXPECT_EQ(read->releases.at("ulmora").url, c.ulmora_url);
        EXPECT_EQ(read->releases.at("ulmora").arch, c.ulmora_arch);
        // Without an ARM64 build, the x64 one is used on either machine.
        EXPECT_EQ(read->releases.at("tools").arch, "x64");
        ASSERT_TRUE(read->launcher);
        EXPECT_EQ(read->launcher->url, c.launcher_url);
        // "extras-arm64" is stored as "extras" on an ARM64 machine and is absent elsewhere. The
        // suffix chooses the build and is not part of the key, as the next check confirms for
        // ulmora.
        EXPECT_EQ(read->releases.contains("extras"), c.has_extras);
        EXPECT_FALSE(read->releases.contains("ulmora-arm64"));
        EXPECT_FALSE(read->releases.contains("launcher"));
    }

    // An ARM64 machine with only the x64 launcher keeps it.
    auto x64_launcher = parse_manifest(manifest({release("launcher", "l.exe", "https://x64/l")}), false, true);
    ASSERT_TRUE(x64_launcher && x64_launcher->launcher);
    EXPECT_EQ(x64_launcher->launcher->arch, "x64");
}

TEST_F(ManifestReading, of_two_releases_of_one_component_the_later_wins_and_a_skipped_one_replaces_nothing) {
    auto read = parse_manifest(manifest({release("ulmora", "a.exe", "https://a/1"), release("ulmora", "a.exe", "https://a/2"),
                                         release("ulmora", "bad", "https://a/3"), release("launcher", "l.exe", "https://l/1"),
                                         release("launcher", "l.exe", "https://l/2")}),
                               false, false);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->releases.at("ulmora").url, "https://a/2");
    EXPECT_EQ(read->launcher->url, "https://l/2");
}

TEST_F(ManifestReading, the_bundle_version_is_trimmed_and_kept_only_as_a_short_dotted_number) {
    const struct {
        // Raw JSON, quotes included, so that null can be tested as well as strings. The \t in the
        // second row is a JSON escape that the reader turns into a tab and then trims.
        const char* json;
        // The limit is 16 bytes: ten digits, a dot and five digits are kept, and one digit more is
        // dropped. Trimming works at the ends only, so "1 .4" keeps its inner space and is
        // refused.
        std::optional<std::string> kept;
    } cases[] = {
        {R"("2026.12.1")", "2026.12.1"},
        {R"("  1.4 \t")", "1.4"},
        {R"("1234567890.12345")", "1234567890.12345"},   // 16 bytes
        {R"("1234567890.123456")", std::nullopt},        // 17 bytes
        {R"("1.4b")", std::nullopt},
        {R"("")", std::nullopt},
        {R"("   ")", std::nullopt},
        {R"("1 .4")", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        engine::log::Capture capture;
        auto read = parse_manifest(std::string(R"({"schema": 1, "bundle_version": )") + c.json + "}", false, false);
        // An unusable label costs just the label: the manifest is still read and nothing is
        // logged. A bundle_version of the wrong JSON type, such as a number, does make the
        // document invalid.
        ASSERT_TRUE(read) << c.json << ": " << read.error();
        EXPECT_EQ(read->bundle_version, c.kept) << c.json;
        EXPECT_TRUE(capture.lines().empty()) << c.json;
    }
}

}  // namespace
}  // namespace tovik::games
