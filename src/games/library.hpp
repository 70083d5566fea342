#pragma once
// The launcher's one picture of the game: what is installed, what the release manifest offers,
// what the action button offers next and which jobs run. Only frame systems touch it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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

}  // namespace tovik::games
