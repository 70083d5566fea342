#pragma once
// The launcher's one picture of the game: what is installed, what the release manifest offers,
// what the action button offers next and which jobs run. Only frame systems touch it.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "base/version.hpp"
#include "engine/app/channel.hpp"
#include "platform/child_process.hpp"

namespace tovik::games {

// Identifies a game. Exactly one game exists, so the type has one value and no data.
struct GameId {
    static constexpr std::string_view id_text = "ulmora";
    static constexpr std::string_view display_name = "Ulmora";
    // Tried in this order when picking the game's release out of the manifest.
    static constexpr std::array<std::string_view, 2> manifest_release_keys{"ulmora", "ul-mora"};
    static constexpr std::string_view client_executable = "ulmora-client.exe";

    static constexpr GameId ulmora() { return GameId{}; }
    friend constexpr bool operator==(GameId, GameId) = default;
};

inline constexpr std::array<GameId, 1> all_games{GameId::ulmora()};

struct GameIdHash {
    std::size_t operator()(GameId) const noexcept { return 0; }
};

// The installed-version record of a game folder.
struct InstalledInfo {
    std::string version;
    std::string exe;
    std::int64_t installed_at = 0;  // whole Unix seconds; 0 for a clock before 1970
    std::string arch;               // "x64" or "arm64"
    friend bool operator==(const InstalledInfo&, const InstalledInfo&) = default;
};

// One release that passed the manifest checks.
struct ManifestRelease {
    std::string version;
    std::string url;
    std::string sha256;
    std::string exe;
    std::optional<std::string> signature;
    std::optional<std::string> min_supported_version;
    std::string_view arch = "x64";  // "x64" or "arm64"
    std::uint64_t size = 0;
    bool encrypted = false;
    friend bool operator==(const ManifestRelease&, const ManifestRelease&) = default;
};

// What the game's action button offers and what its status chip says.
struct GameStatus {
    enum class Kind : std::uint8_t {
        Checking,
        Unavailable,
        NotInstalled,
        Downloading,
        ReadyToInstall,
        Installing,
        Ready,
        UpdateAvailable,
        Running,
        Failed,
        LauncherUpdate,
    };
    Kind kind = Kind::Checking;
    float progress = 0.0f;  // Downloading: fraction 0.0 to 1.0
    std::string message;    // Failed: a finished, translated text

    static GameStatus downloading(float fraction) { return {Kind::Downloading, fraction, {}}; }
    static GameStatus failed(std::string text) { return {Kind::Failed, 0.0f, std::move(text)}; }
    // Set by jobs; the computed status never replaces them.
    bool is_busy() const { return kind == Kind::Downloading || kind == Kind::Installing || kind == Kind::Running; }
    friend bool operator==(const GameStatus&, const GameStatus&) = default;
};

// The launcher's own update.
struct LauncherUpdateState {
    enum class Kind : std::uint8_t { Idle, Downloading, Staged, Failed };
    Kind kind = Kind::Idle;
    float progress = 0.0f;
    std::string message;
    friend bool operator==(const LauncherUpdateState&, const LauncherUpdateState&) = default;
};

struct DevClient {
    std::filesystem::path executable;
    std::filesystem::path folder;
};

struct GameEntry {
    // The game client the launcher started; held from the launch until the launcher sees it end.
    std::optional<platform::ChildProcess> client_process;
    std::optional<InstalledInfo> installed;
    std::optional<ManifestRelease> release;
    std::optional<std::filesystem::path> downloaded_package;
    std::optional<DevClient> dev_client;
    GameStatus status;
    bool maintenance = false;
    bool is_update = false;
};

struct GameLibrary {
    std::optional<std::string> manifest_error;
    std::optional<ManifestRelease> launcher_release;
    std::optional<std::string> bundle_version;
    LauncherUpdateState launcher_update;
    std::unordered_map<GameId, GameEntry, GameIdHash> entries;
    bool checking = true;
    bool refresh_pending = false;

    // A library with one empty entry per game.
    GameLibrary();

    // Every game has an entry; a missing one is a programming error.
    const GameEntry& game_entry(GameId game) const;
    GameEntry& game_entry_mut(GameId game);

    // True while any entry still holds a client process the launcher started.
    bool any_client_running() const;
};

// The launcher's own version and the processor of this build.
inline std::string_view launcher_version() { return base::program_version(); }
#if defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view kBuildArch = "arm64";
#else
inline constexpr std::string_view kBuildArch = "x64";
#endif

// The checked release manifest: the launcher's release, the bundle version and the releases by key.
struct ReleaseManifest {
    std::optional<ManifestRelease> launcher;
    std::optional<std::string> bundle_version;
    std::unordered_map<std::string, ManifestRelease> releases;
};

// What the worker threads report. Error texts are finished: translated before they are sent.
namespace task {
// A job's result as its message carries it: the value, or the failure text.
template <class T>
std::variant<T, std::string> outcome(base::Result<T, std::string> result) {
    if (result) return std::move(*result);
    return std::move(result).error();
}

struct ManifestResult {
    std::variant<ReleaseManifest, std::string> result;
};
struct DownloadProgress {
    float fraction = 0.0f;
};
struct DownloadFinished {
    std::variant<std::filesystem::path, std::string> result;
};
struct InstallFinished {
    std::variant<InstalledInfo, std::string> result;
};
struct MaintenanceStatus {
    bool maintenance = false;
};
struct LauncherUpdateProgress {
    float fraction = 0.0f;
};
struct LauncherUpdateFinished {
    std::optional<std::string> error;  // none: staged
};
}  // namespace task

using GameTaskMessage = std::variant<task::ManifestResult, task::DownloadProgress, task::DownloadFinished,
                                     task::InstallFinished, task::MaintenanceStatus, task::LauncherUpdateProgress,
                                     task::LauncherUpdateFinished>;

// The game-task channel. The resource keeps its own sender, so the channel never closes; every
// worker gets a copy of it. Only poll_game_tasks receives.
struct GameTasks {
    engine::Sender<GameTaskMessage> sender{nullptr};
    std::shared_ptr<std::mutex> receiver_lock = std::make_shared<std::mutex>();
    std::shared_ptr<engine::Receiver<GameTaskMessage>> receiver;

    GameTasks();

private:
    explicit GameTasks(std::pair<engine::Sender<GameTaskMessage>, engine::Receiver<GameTaskMessage>> ends);
};

// The process watch's shared lists and the state of the system that reacts to it.
struct ExternalGameWatch {
    struct Names {
        std::mutex mutex;
        std::vector<std::string> names;  // lower-case executable names
    };
    struct Scan {
        std::mutex mutex;
        std::optional<std::vector<std::uint32_t>> pids;  // the latest pass, until taken
    };
    std::shared_ptr<Names> watched_names = std::make_shared<Names>();
    std::shared_ptr<Scan> latest_scan = std::make_shared<Scan>();
    std::unordered_set<std::uint32_t> known_pids;
    bool primed = false;
};

// A version read from a manifest: major.minor.patch with an optional pre-release part.
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::optional<std::string> pre_release;
    friend bool operator==(const Version&, const Version&) = default;
};

// Trims, drops one leading "v"/"V" and the build part after '+'; the core must be exactly three
// runs of ASCII digits that fit 64 bits. None when refused.
std::optional<Version> parse_version(std::string_view text);

// True when the launcher must replace itself before anything else.
bool launcher_update_required(const GameLibrary& library);

// The status that what is known of the game gives, whatever its current status; refresh_status
// writes it unless a job holds the game busy. Systems that must not mark the library changed
// without a real change compare with it first.
GameStatus derived_status(const GameLibrary& library, GameId game);
// Recomputes the game's status from what is known; busy statuses are left alone.
void refresh_status(GameLibrary& library, GameId game);
// Sets the status to Checking and recomputes it, so a busy or failed status gives way.
void clear_status(GameLibrary& library, GameId game);

inline ManifestRelease clone_release(const ManifestRelease& release) { return release; }

}  // namespace tovik::games
