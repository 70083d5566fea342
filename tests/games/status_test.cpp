// The rules every status depends on: reading a manifest version, deciding that the launcher must
// replace itself first, and deriving the game's status from what is known about it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "engine/log/log.hpp"
#include "games/library.hpp"

namespace tovik::games {
namespace {

using K = GameStatus::Kind;
using engine::log::Level;

// Checks the version and status rules as plain functions over tables, without running an app.
// Version texts go straight into parse_version, and launcher releases are put into an otherwise
// default library for launcher_update_required. For refresh_status, each Known row is turned into
// a GameLibrary by library_of, the function rewrites the status in place, and the result is
// compared with the row's `after`. Each row gets a fresh library, so the order of rows does not
// matter. The launcher rows are written relative to version 0.1.6 and have to move along with it.
struct VersionCase {
    std::string_view text;
    std::optional<Version> expected;
};

// Three numbers are required, one leading v or V is allowed, and whatever follows a plus is
// dropped. A hyphen with nothing after it gives an empty pre-release, which is not the same as
// none. The largest 64-bit number is accepted, while one more is refused instead of wrapping round
// to 0.
TEST(ParseVersion, reads_the_core_and_pre_release_and_refuses_everything_else) {
    const VersionCase cases[] = {
        {"0.1.7", Version{0, 1, 7, std::nullopt}},
        {"  v0.2.0+build5  ", Version{0, 2, 0, std::nullopt}},
        {"V1.2.3", Version{1, 2, 3, std::nullopt}},
        {"0.1.6-rc1", Version{0, 1, 6, "rc1"}},
        {"0.1.6-", Version{0, 1, 6, ""}},
        {"0.1.6-rc.1+build-7", Version{0, 1, 6, "rc.1"}},
        {"007.010.000", Version{7, 10, 0, std::nullopt}},
        {"18446744073709551615.0.0", Version{18446744073709551615ull, 0, 0, std::nullopt}},
        // Unicode white space (no-break space, ideographic space) is trimmed like ASCII's.
        {"\u00a00.1.7\u3000", Version{0, 1, 7, std::nullopt}},
        {"0.1", std::nullopt},
        {"0.1.6.1", std::nullopt},
        {"0..6", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"vv0.1.6", std::nullopt},
        {"0.1.x", std::nullopt},
        {"0.1.+6", std::nullopt},
        {"0.-1.6", std::nullopt},
        {"18446744073709551616.0.0", std::nullopt},
        {"latest", std::nullopt},
    };
    // The quotes make blank and empty inputs visible in a failure message.
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.expected) << '"' << c.text << '"';
}

// Fills in only the version and processor, which is what the rules here compare. The processor
// defaults to this build's own, so a row that names none never differs by it.
ManifestRelease release(std::string version, std::string_view arch = kBuildArch) {
    ManifestRelease r;
    r.version = std::move(version);
    r.arch = arch;
    return r;
}

// Picks whichever of the two names this build does not have, so the rows hold on both processors.
std::string_view other_arch() { return kBuildArch == "x64" ? "arm64" : "x64"; }

// The processor counts only when the versions are equal: 0.1.6 for the other processor requires an
// update, 0.1.5 for it does not. A pre-release ranks below its plain version, so 0.1.6-beta is
// older than the running 0.1.6. Parts are compared as numbers, so v0.1.10 is newer although "10"
// sorts before "6" as text.
TEST(LauncherUpdateRequired, compares_numbers_then_pre_release_then_the_build_processor) {
    // Stops the test at once when the launcher's own version changes, since the expected results
    // below would then no longer apply.
    ASSERT_EQ(launcher_version(), "0.1.6");
    struct Case {
        std::optional<ManifestRelease> launcher;
        bool required;
    } const cases[] = {
        {std::nullopt, false},
        {release("0.1.6"), false},
        {release("0.1.6", other_arch()), true},
        {release("0.1.6-beta"), false},
        {release("0.1.6-beta", other_arch()), false},
        {release("0.1.7"), true},
        {release("0.2.0"), true},
        {release("1.0.0"), true},
        {release("0.1.5"), false},
        {release("0.0.99"), false},
        {release("0.1.5", other_arch()), false},
        {release("v0.1.10"), true},
    };
    for (const auto& c : cases) {
        GameLibrary library;
        library.launcher_release = c.launcher;
        EXPECT_EQ(launcher_update_required(library), c.required)
            << (c.launcher ? c.launcher->version + " " + std::string(c.launcher->arch) : "none");
    }
}

TEST(LauncherUpdateRequired, an_unreadable_version_warns_on_every_call_and_needs_no_update) {
    GameLibrary library;
    library.launcher_release = release("latest");
    // Created before the calls so that it sees both warnings; comparing the complete list also
    // proves that nothing else was logged.
    engine::log::Capture capture;
    EXPECT_FALSE(launcher_update_required(library));
    EXPECT_FALSE(launcher_update_required(library));
    const engine::log::CapturedLine line{Level::warning, "Launcher version in the manifest is unreadable: latest"};
    EXPECT_EQ(capture.lines(), (std::vector{line, line}));
}

// What is known about the game, as refresh_status reads it.
struct Known {
    // The defaults describe a game about which nothing is known, so a row names only what matters
    // to it. Designated initialisers must follow the order of declaration, so a new field has to
    // be placed with the existing rows in mind.
    std::string name = {};
    K before = K::Checking;
    bool checking = false;
    bool manifest_error = false;
    std::optional<std::string> installed = std::nullopt;  // "version arch"
    std::optional<std::string> release = std::nullopt;    // "version arch"
    bool package = false;
    bool dev_client = false;
    std::optional<std::string> launcher = std::nullopt;  // the launcher release's version
    K after = K::Checking;
};

// Splits at the first space: "1.0.0 arm64" becomes version 1.0.0 for arm64. The space is required,
// because without it the whole text would be taken as both version and processor.
std::optional<ManifestRelease> release_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto space = text->find(' ');
    const std::string arch = text->substr(space + 1);
    // Passes a literal and not the local `arch`, because release() takes a view and the local
    // string ends with this function. Anything other than x64 counts as arm64.
    return release(text->substr(0, space), arch == "x64" ? "x64" : "arm64");
}

GameLibrary library_of(const Known& k) {
    GameLibrary library;
    library.checking = k.checking;
    if (k.manifest_error) library.manifest_error = "offline";
    if (k.launcher) library.launcher_release = release(*k.launcher);
    GameEntry& entry = library.game_entry_mut(GameId::ulmora());
    entry.status.kind = k.before;
    // Gives the failed rows a message to lose, so the test can see that it is cleared along with
    // the status.
    if (k.before == K::Failed) entry.status.message = "it broke";
    if (auto r = release_of(k.installed))
        entry.installed = InstalledInfo{r->version, "ulmora-client.exe", 1, std::string(r->arch)};
    entry.release = release_of(k.release);
    if (k.package) entry.downloaded_package = "downloads/ulmora-1.0.0-x64.zip";
    if (k.dev_client) entry.dev_client = DevClient{"client/ulmora-client.exe", "client"};
    return library;
}

TEST(RefreshStatus, the_first_rule_that_applies_gives_the_status) {
    const Known cases[] = {
        {.name = "start-up, not installed", .checking = true, .after = K::Checking},
        {.name = "start-up, installed", .checking = true, .installed = "1.0.0 x64", .after = K::Checking},
        {.name = "first fetch failed, installed", .manifest_error = true, .installed = "1.0.0 x64",
         .after = K::Unavailable},
        {.name = "first fetch failed, not installed", .manifest_error = true, .after = K::Unavailable},
        {.name = "manifest without the game, installed", .installed = "1.0.0 x64", .after = K::Ready},
        {.name = "manifest without the game, not installed", .after = K::Unavailable},
        {.name = "release known, not installed", .release = "1.0.0 x64", .after = K::NotInstalled},
        {.name = "release known while checking", .checking = true, .release = "1.0.0 x64", .after = K::NotInstalled},
        {.name = "same version and processor", .installed = "1.0.0 x64", .release = "1.0.0 x64", .after = K::Ready},
        {.name = "same version, other processor", .installed = "1.0.0 x64", .release = "1.0.0 arm64",
         .after = K::UpdateAvailable},
        {.name = "other version", .installed = "1.0.0 x64", .release = "1.0.1 x64", .after = K::UpdateAvailable},
        {.name = "an older release still differs", .installed = "1.0.1 x64", .release = "1.0.0 x64",
         .after = K::UpdateAvailable},
        {.name = "package waiting, installed", .installed = "1.0.0 x64", .release = "1.0.1 x64", .package = true,
         .after = K::ReadyToInstall},
        {.name = "package waiting, not installed", .release = "1.0.0 x64", .package = true,
         .after = K::ReadyToInstall},
        {.name = "development client", .checking = true, .package = true, .dev_client = true, .after = K::Ready},
        {.name = "launcher update first", .installed = "1.0.0 x64", .release = "1.0.0 x64", .package = true,
         .launcher = "0.1.7", .after = K::LauncherUpdate},
        {.name = "launcher update while checking", .checking = true, .launcher = "0.1.7",
         .after = K::LauncherUpdate},
        {.name = "launcher update, development client", .dev_client = true, .launcher = "0.1.7", .after = K::Ready},
        {.name = "launcher pre-release of this version", .installed = "1.0.0 x64", .release = "1.0.0 x64",
         .launcher = "0.1.6-beta", .after = K::Ready},
        {.name = "failed gives way", .before = K::Failed, .installed = "1.0.0 x64", .release = "1.0.0 x64",
         .after = K::Ready},
        {.name = "failed gives way to a waiting package", .before = K::Failed, .release = "1.0.0 x64",
         .package = true, .after = K::ReadyToInstall},
        {.name = "downloading stays", .before = K::Downloading, .release = "1.0.0 x64", .launcher = "0.1.7",
         .after = K::Downloading},
        {.name = "installing stays", .before = K::Installing, .package = true, .after = K::Installing},
        {.name = "running stays", .before = K::Running, .installed = "1.0.0 x64", .release = "2.0.0 x64",
         .after = K::Running},
    };
    for (const Known& k : cases) {
        GameLibrary library = library_of(k);
        // Gives the downloading row a progress to keep; 0.25 is exact as a float, so it can be
        // compared with ==.
        library.game_entry_mut(GameId::ulmora()).status.progress = k.before == K::Downloading ? 0.25f : 0.0f;
        refresh_status(library, GameId::ulmora());
        const GameStatus& status = library.game_entry(GameId::ulmora()).status;
        EXPECT_EQ(status.kind, k.after) << k.name;
        if (k.after == K::Downloading) {
            EXPECT_EQ(status.progress, 0.25f) << k.name;
        }
        if (k.before == K::Failed) {
            EXPECT_EQ(status.message, "") << k.name;
        }
    }
}

// refresh_status leaves these three states alone, so clear_status is what gets the game out of
// them. Installed and release match here, so the result must be a plain Ready with no progress or
// message left over.
TEST(RefreshStatus, clearing_a_busy_status_recomputes_it) {
    for (K busy : {K::Downloading, K::Installing, K::Running}) {
        GameLibrary library = library_of({.before = busy, .installed = "1.0.0 x64", .release = "1.0.0 x64"});
        clear_status(library, GameId::ulmora());
        EXPECT_EQ(library.game_entry(GameId::ulmora()).status, (GameStatus{K::Ready, 0.0f, {}}));
    }
}

}  // namespace
}  // namespace tovik::games
