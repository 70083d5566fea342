/*
 * Reads version texts and derives from the game library whether the launcher must update and which
 * status a game has. derived_status decides without writing to the library and lets
 * launcher_update_required, which compares through parse_version, go before the game's own state.
 * refresh_status and clear_status store that decision in the entry and differ only in how they
 * treat a busy status.
 */
#include <charconv>
#include <tuple>

#include "base/utf8.hpp"
#include "engine/log/log.hpp"
#include "games/library.hpp"

namespace tovik::games {
namespace {

// Takes digits only, so a sign is refused before from_chars runs; a number beyond 64 bits fails
// through ec instead of wrapping.
std::optional<std::uint64_t> parse_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    for (char c : part)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    return value;
}

}  // namespace

// The sender has no empty state, so both ends are made before the members are.
GameTasks::GameTasks() : GameTasks(engine::channel<GameTaskMessage>()) {}

GameTasks::GameTasks(std::pair<engine::Sender<GameTaskMessage>, engine::Receiver<GameTaskMessage>> ends)
    : sender(std::move(ends.first)),
      receiver(std::make_shared<engine::Receiver<GameTaskMessage>>(std::move(ends.second))) {}

std::optional<Version> parse_version(std::string_view text) {
    // The same white space as every other trimmed text of the launcher: Unicode's, not only ASCII's.
    text = base::utf8::trim_white_space(text);
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    // The build part goes first, so a dash inside it is not taken for a pre-release:
    // "v1.4.2-rc.1+a-b" gives 1.4.2 with "rc.1".
    if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
    Version version;
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[3] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        const bool last = i == 2;
        if (last != (dot == std::string_view::npos)) return std::nullopt;
        auto number = parse_number(last ? text : text.substr(0, dot));
        if (!number) return std::nullopt;
        *parts[i] = *number;
        if (!last) text.remove_prefix(dot + 1);
    }
    return version;
}

bool launcher_update_required(const GameLibrary& library) {
    if (!library.launcher_release) return false;
    const auto& release = *library.launcher_release;
    auto manifest = parse_version(release.version);
    if (!manifest) {
        engine::log::warn("Launcher version in the manifest is unreadable: {}", release.version);
        return false;
    }
    static const Version running = *parse_version(launcher_version());
    const auto key = [](const Version& v) { return std::tuple(v.major, v.minor, v.patch); };
    // Unequal numbers decide alone, so 2.0.0-beta in the manifest outranks a running 1.9.0.
    if (key(*manifest) != key(running)) return key(*manifest) > key(running);
    if (manifest->pre_release) return false;
    return release.arch != kBuildArch;
}

GameStatus derived_status(const GameLibrary& library, GameId game) {
    const GameEntry& entry = library.game_entry(game);
    using K = GameStatus::Kind;
    const auto status = [](K kind) { return GameStatus{kind, 0.0f, {}}; };
    // A developer client outranks a required launcher update, which in turn hides every state
    // below, a downloaded package included.
    if (launcher_update_required(library)) return status(entry.dev_client ? K::Ready : K::LauncherUpdate);
    if (entry.dev_client) return status(K::Ready);
    if (entry.downloaded_package) return status(K::ReadyToInstall);
    if (!entry.installed) {
        if (entry.release) return status(K::NotInstalled);
        return status(library.checking ? K::Checking : K::Unavailable);
    }
    if (!entry.release) {
        if (library.checking) return status(K::Checking);
        return status(library.manifest_error ? K::Unavailable : K::Ready);
    }
    // Any difference counts, so an older version in the manifest is also offered as an update.
    const bool same = entry.release->version == entry.installed->version && entry.release->arch == entry.installed->arch;
    return status(same ? K::Ready : K::UpdateAvailable);
}

void refresh_status(GameLibrary& library, GameId game) {
    GameEntry& entry = library.game_entry_mut(game);
    if (entry.status.is_busy()) return;
    entry.status = derived_status(library, game);
}

// Replaces a busy status too, which refresh_status leaves alone, so it belongs after the job has
// ended.
void clear_status(GameLibrary& library, GameId game) {
    library.game_entry_mut(game).status = derived_status(library, game);
}

}  // namespace tovik::games
