#include "games/client_paths.hpp"

#include "platform/path_text.hpp"

#include <system_error>

namespace tovik::games {

namespace fs = std::filesystem;

fs::path path_from_utf8(std::string_view text) {
    // Windows reads the bytes as UTF-8 rather than in the ANSI code page, and a broken sequence
    // does not throw.
    return platform::path_from_text(text);
}

std::string path_to_utf8(const fs::path& path) {
    return platform::path_text(path);
}

namespace {

fs::path resolved(const fs::path& path, std::error_code& ec) {
    fs::path out = fs::weakly_canonical(fs::absolute(path, ec), ec).lexically_normal();
    // "dir/" keeps an empty last element; it would never match a component of the file's path.
    if (!out.empty() && out.filename().empty()) out = out.parent_path();
    return out;
}

}  // namespace

bool lies_inside(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    const fs::path f = resolved(file, ec);
    if (ec) return false;
    const fs::path d = resolved(folder, ec);
    if (ec || d.empty()) return false;
    auto fi = f.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
        if (fi == f.end() || *fi != *di) return false;
    }
    return fi != f.end();
}

std::optional<ClientTarget> choose_client(const GameEntry& entry, const fs::path& game_folder) {
    if (entry.dev_client) return ClientTarget{entry.dev_client->executable, entry.dev_client->folder, true};
    if (entry.installed) return ClientTarget{game_folder / path_from_utf8(entry.installed->exe), game_folder, false};
    return std::nullopt;
}

}  // namespace tovik::games
