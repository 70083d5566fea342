#pragma once
// Process-wide logging with four levels, usable from the first line of main (before any App exists)
// and from any thread. Tests capture exact lines with engine::log::Capture.
#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

enum class Level { error, warning, info, debug };

// Writes one line at the given level.
void write(Level level, std::string_view text);

// Names the program's logger; it takes effect only before the first line reaches the sink, so the
// program sets it first thing in main.
void set_name(std::string_view name);

// Every line from now on also goes to this file, started afresh; false when it cannot be opened (the
// lines then go to the standard error stream alone). The file is opened by its path's native form,
// so a folder name in any script is kept. A second call replaces the first file.
[[nodiscard]] bool write_also_to_file(const std::filesystem::path& file);

// Lines below this level are dropped (default: debug in debug builds, info otherwise).
void set_max_level(Level level);

// True when a line at this level goes somewhere: under the maximum level, or while a capture is
// alive. The writers below ask first, so a dropped line costs no formatting.
bool enabled(Level level);

template <class... Args>
void error(fmt::format_string<Args...> f, Args&&... args) {
    if (enabled(Level::error)) write(Level::error, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void warn(fmt::format_string<Args...> f, Args&&... args) {
    if (enabled(Level::warning)) write(Level::warning, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void info(fmt::format_string<Args...> f, Args&&... args) {
    if (enabled(Level::info)) write(Level::info, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void debug(fmt::format_string<Args...> f, Args&&... args) {
    if (enabled(Level::debug)) write(Level::debug, fmt::format(f, std::forward<Args>(args)...));
}

struct CapturedLine {
    Level level;
    std::string text;
    bool operator==(const CapturedLine&) const = default;
};

// While alive, every line written (at every level, whatever the maximum level) is also recorded.
// Several captures may be alive at once; each records what was written during its own life.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<CapturedLine> lines() const;
    // True when some line has exactly this level and text.
    bool contains(Level level, std::string_view text) const;
    // True when some line at this level contains the fragment.
    bool contains_fragment(Level level, std::string_view fragment) const;
    void clear();

private:
    struct State;
    std::unique_ptr<State> state_;
    friend void write(Level, std::string_view);
};

std::string_view level_name(Level level);

}  // namespace engine::log
