#include <charconv>
#include <tuple>

#include "engine/log/log.hpp"
#include "games/library.hpp"

namespace tovik::games {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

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

// A sender cannot be made empty; the first, unused channel only gives the member a value until the
// real pair replaces it.
GameTasks::GameTasks() : sender(engine::channel<GameTaskMessage>().first) {
    auto [tx, rx] = engine::channel<GameTaskMessage>();
    sender = std::move(tx);
    receiver = std::make_shared<engine::Receiver<GameTaskMessage>>(std::move(rx));
}

std::optional<Version> parse_version(std::string_view text) {
    text = trim(text);
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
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
    static const Version running = *parse_version(kLauncherVersion);
    const auto key = [](const Version& v) { return std::tuple(v.major, v.minor, v.patch); };
    if (key(*manifest) != key(running)) return key(*manifest) > key(running);
    if (manifest->pre_release) return false;
    return release.arch != kBuildArch;
}

void refresh_status(GameLibrary& library, GameId game) {
    GameEntry& entry = library.game_entry_mut(game);
    using K = GameStatus::Kind;
    if (entry.status.is_busy()) return;
    const auto set = [&](K kind) { entry.status = GameStatus{kind, 0.0f, {}}; };
    if (launcher_update_required(library)) return set(entry.dev_client ? K::Ready : K::LauncherUpdate);
    if (entry.dev_client) return set(K::Ready);
    if (entry.downloaded_package) return set(K::ReadyToInstall);
    if (!entry.installed) {
        if (entry.release) return set(K::NotInstalled);
        return set(library.checking ? K::Checking : K::Unavailable);
    }
    if (!entry.release) {
        if (library.checking) return set(K::Checking);
        return set(library.manifest_error ? K::Unavailable : K::Ready);
    }
    const bool same = entry.release->version == entry.installed->version && entry.release->arch == entry.installed->arch;
    set(same ? K::Ready : K::UpdateAvailable);
}

void clear_status(GameLibrary& library, GameId game) {
    library.game_entry_mut(game).status = GameStatus{};
    refresh_status(library, game);
}

}  // namespace tovik::games
