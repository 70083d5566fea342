#pragma once
// The configuration file next to the program: dotenv pairs merged into the process environment
// before anything reads it. The environment wins over the file.
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::core::config {

inline constexpr const char* kCandidates[] = {"settings.cfg", ".env.production"};

// The first candidate in `folder` that exists as a file (a folder of that name does not count).
std::optional<std::filesystem::path> find_config_file(const std::filesystem::path& folder);

// Pairs of a dotenv text in file order, up to (not including) the first line that is not valid
// dotenv syntax. A UTF-8 byte-order mark at the very start is skipped.
std::vector<std::pair<std::string, std::string>> parse_dotenv(std::string_view text);

// The pairs of a configuration file being read. A read error ends the text at the last whole line
// before it, so the pairs of those lines still count.
std::vector<std::pair<std::string, std::string>> read_config_pairs(std::istream& in);
// Applies the pairs of the file to the environment, skipping names already set to valid UTF-8.
// A file that cannot be opened applies nothing; nothing here is reported.
void apply_config_file(const std::filesystem::path& file);

// Finds and applies the configuration file next to the running program, with its log line.
void load_config_file();

}  // namespace tovik::core::config
