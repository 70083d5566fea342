#include "games/installed.hpp"

#include <fmt/format.h>

#include <array>
#include <system_error>
#include <utility>

#include "core/config/resources.hpp"
#include "core/json_reader.hpp"
#include "core/locale/translate.hpp"
#include "engine/log/log.hpp"
#include "platform/path_text.hpp"
#include "platform/safe_files.hpp"

namespace tovik::games {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kRecordFile = "installed.json";
constexpr std::string_view kPendingMarker = "install.pending";

// Names in the record are UTF-8 on every system; a plain std::string would be read in the ANSI
// code page on Windows.
fs::path utf8_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

bool ends_with_exe_any_case(std::string_view name) {
    constexpr std::string_view suffix = ".exe";
    if (name.size() < suffix.size()) return false;
    std::string_view tail = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// The whole record, or none when there is none or it cannot be read. Read on the
// frame thread, so a FIFO, a link or a huge file planted at the name is refused at once (and said
// so), never waited on or read whole.
std::optional<std::string> read_text_file(const fs::path& file) {
    auto text = platform::read_own_file(file, platform::kMaxRecordFileSize);
    if (!text) {
        // A folder of that name is no record either, and nothing worth a line.
        if (!text.error().missing && !text.error().folder)
            engine::log::warn("Cannot read {}: {}", platform::path_text(file.filename()), text.error().message);
        return std::nullopt;
    }
    return std::move(*text);
}

base::Result<InstalledInfo, std::string> parse_installed_info(std::string_view text) {
    InstalledInfo info;
    info.arch = "x64";  // records written before the arm64 build carry no arch
    const std::array<json::Field, 4> fields{{
        {"version", true, [&](json::Reader& r) { return r.read_string(info.version); }},
        {"exe", true, [&](json::Reader& r) { return r.read_string(info.exe); }},
        {"installed_at", false, [&](json::Reader& r) { return r.read_i64(info.installed_at); }},
        {"arch", false, [&](json::Reader& r) { return r.read_string(info.arch); }},
    }};
    // A record that is not UTF-8 is a damaged one, reported like any other fault.
    if (!json::is_valid_utf8(text)) return base::unexpected(std::string("the file is not valid UTF-8"));
    // The file is one object; the reader's array form of a record is not accepted here.
    json::Reader probe(text);
    if (probe.peek() != '{') return base::unexpected(std::string("expected an object"));
    if (auto read = json::read_document(text, "InstalledInfo", fields); !read)
        return base::unexpected(read.error().message);
    // The name is joined to the game folder and started later, so it must stay a plain file name.
    if (!is_safe_exe_name(info.exe)) return base::unexpected(fmt::format("invalid exe: {:?}", info.exe));
    return info;
}

// One JSON string with the standard escapes.
std::string json_string(std::string_view value, bool& ok) {
    json::Writer writer;
    writer.string(value);
    ok = ok && writer.ok();
    return std::string(writer.take().view());
}

}  // namespace

bool is_safe_exe_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) return false;
    }
    return ends_with_exe_any_case(name);
}

std::optional<InstalledInfo> load_installed_info(const fs::path& game_dir) {
    std::error_code ec;
    // STEP 1: an install that started replacing files and never finished.
    if (fs::exists(fs::symlink_status(game_dir / kPendingMarker, ec))) {
        engine::log::warn("{}: previous install was interrupted — needs to be installed again", GameId::id_text);
        return std::nullopt;
    }
    // STEP 2: no record, no installation; nothing to report.
    std::optional<std::string> text = read_text_file(game_dir / kRecordFile);
    if (!text) return std::nullopt;
    // STEP 3: the record itself.
    auto parsed = parse_installed_info(*text);
    if (!parsed) {
        engine::log::warn("Invalid installed.json for {}: {}", GameId::id_text, parsed.error());
        return std::nullopt;
    }
    // STEP 4: the client it names must still be there.
    if (!fs::is_regular_file(game_dir / utf8_path(parsed->exe), ec)) {
        engine::log::warn("{} registered as installed but {} is missing", GameId::id_text, parsed->exe);
        return std::nullopt;
    }
    return std::move(*parsed);
}

std::optional<InstalledInfo> load_installed_info() { return load_installed_info(core::default_game_install_dir()); }

base::Result<void, std::string> save_installed_info(const fs::path& game_dir, const InstalledInfo& info) {
    bool ok = true;
    std::string text = "{\n";
    text += "  \"version\": " + json_string(info.version, ok) + ",\n";
    text += "  \"exe\": " + json_string(info.exe, ok) + ",\n";
    text += "  \"installed_at\": " + std::to_string(info.installed_at) + ",\n";
    text += "  \"arch\": " + json_string(info.arch, ok) + "\n";
    text += "}";
    auto failure = [](const std::string& error) {
        return base::unexpected(locale::translate("install-error-register", {{"error", error}}));
    };
    if (!ok) return failure("a text is not valid UTF-8");

    // A new file renamed over the record: a link or a second name planted there is replaced, and a
    // FIFO cannot hold the write.
    if (auto written = platform::replace_own_file(game_dir / kRecordFile, text); !written)
        return failure(written.error().message);
    return {};
}

std::unordered_map<GameId, GameEntry, GameIdHash> load_game_entries() {
    std::unordered_map<GameId, GameEntry, GameIdHash> entries;
    for (GameId game : all_games) {
        GameEntry entry;
        entry.installed = load_installed_info();
        entries.emplace(game, std::move(entry));
    }
    return entries;
}

GameLibrary new_game_library() {
    GameLibrary library;
    library.entries = load_game_entries();
    for (GameId game : all_games) refresh_status(library, game);
    return library;
}

}  // namespace tovik::games
