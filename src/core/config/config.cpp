#include "core/config/config.hpp"

#include "engine/log/log.hpp"
#include "platform/process_info.hpp"
#include "platform/path_text.hpp"

#include <fstream>

namespace tovik::core::config {
namespace fs = std::filesystem;
namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

bool is_key_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_key_char(char c) { return is_key_start(c) || (c >= '0' && c <= '9') || c == '.'; }

// Cursor over the text; lines end in LF, with an optional CR before it.
struct Reader {
    std::string_view s;
    std::size_t i = 0;
    bool at_end() const { return i >= s.size(); }
    char peek() const { return s[i]; }
    void skip_blanks() {
        while (!at_end() && is_space(peek())) ++i;
    }
    bool at_line_end() const {
        return at_end() || peek() == '\n' || (peek() == '\r' && (i + 1 >= s.size() || s[i + 1] == '\n'));
    }
    void skip_line_end() {
        if (!at_end() && peek() == '\r') ++i;
        if (!at_end() && peek() == '\n') ++i;
    }
    void skip_to_line_end() {
        while (!at_line_end()) ++i;
    }
};

// After a value: only blanks and an optional comment may follow on the line.
bool finish_line(Reader& r) {
    r.skip_blanks();
    if (!r.at_end() && r.peek() == '#') r.skip_to_line_end();
    if (!r.at_line_end()) return false;
    r.skip_line_end();
    return true;
}

std::optional<std::string> quoted_value(Reader& r, char quote) {
    ++r.i;
    std::string value;
    while (!r.at_end()) {
        char c = r.peek();
        ++r.i;
        if (c == quote) return value;
        if (quote == '"' && c == '\\' && !r.at_end()) {
            char e = r.peek();
            ++r.i;
            switch (e) {
                case 'n': value += '\n'; break;
                case 'r': value += '\r'; break;
                case 't': value += '\t'; break;
                case '"': value += '"'; break;
                case '\\': value += '\\'; break;
                case '$': value += '$'; break;
                default: value += '\\'; value += e;
            }
            continue;
        }
        value += c;  // quoted values may span lines
    }
    return std::nullopt;  // unterminated
}

std::string unquoted_value(Reader& r) {
    std::size_t start = r.i;
    while (!r.at_line_end()) {
        // " #" starts a comment; a '#' inside a word is part of the value.
        if (r.peek() == '#' && r.i > start && is_space(r.s[r.i - 1])) break;
        ++r.i;
    }
    std::string_view v = r.s.substr(start, r.i - start);
    while (!v.empty() && is_space(v.back())) v.remove_suffix(1);
    return std::string(v);
}

}  // namespace

std::optional<fs::path> find_config_file(const fs::path& folder) {
    for (const char* name : kCandidates) {
        std::error_code ec;
        fs::path candidate = folder / name;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> parse_dotenv(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::pair<std::string, std::string>> pairs;
    Reader r{text};
    while (!r.at_end()) {
        r.skip_blanks();
        if (r.at_line_end()) {
            r.skip_line_end();
            continue;
        }
        if (r.peek() == '#') {
            r.skip_to_line_end();
            r.skip_line_end();
            continue;
        }
        if (r.s.substr(r.i, 7) == "export ") {
            r.i += 7;
            r.skip_blanks();
        }
        if (r.at_end() || !is_key_start(r.peek())) return pairs;
        std::size_t key_start = r.i;
        while (!r.at_end() && is_key_char(r.peek())) ++r.i;
        std::string key(r.s.substr(key_start, r.i - key_start));
        r.skip_blanks();
        if (r.at_end() || r.peek() != '=') return pairs;
        ++r.i;
        r.skip_blanks();
        std::string value;
        if (!r.at_end() && (r.peek() == '"' || r.peek() == '\'')) {
            auto q = quoted_value(r, r.peek());
            if (!q) return pairs;
            value = std::move(*q);
        } else {
            value = unquoted_value(r);
        }
        if (!finish_line(r)) return pairs;
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
}

std::vector<std::pair<std::string, std::string>> read_config_pairs(std::istream& in) {
    // A character at a time: a failed read sets the bad bit and keeps every character before it,
    // where a read of a larger piece would drop the part of the piece that had come. The file is a
    // few lines long.
    std::string text;
    for (char c; in.get(c);) text.push_back(c);
    if (in.bad()) {
        // The line the error cut may hold a shortened value: only the whole lines before it count.
        const std::size_t last_line_end = text.rfind('\n');
        text.resize(last_line_end == std::string::npos ? 0 : last_line_end + 1);
    }
    return parse_dotenv(text);
}

void apply_config_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    for (auto& [name, value] : read_config_pairs(in)) {
        if (platform::get_env(name)) continue;
        (void)platform::set_env(name, value);  // a value the environment refuses is dropped
    }
}

void load_config_file() {
    std::optional<fs::path> file;
    if (auto exe = platform::executable_path(); exe && exe->has_parent_path()) {
        file = find_config_file(exe->parent_path());
    }
    if (!file) {
        engine::log::warn("config file not found, using default values");
        return;
    }
    apply_config_file(*file);
    engine::log::info("Loaded config from {}", platform::path_text(*file));
}

}  // namespace tovik::core::config
