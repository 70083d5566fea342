#include "engine/log/log.hpp"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>

namespace engine::log {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<Capture*> captures;
    // The file the lines also go to, and its sink; declared first, so the stream outlives the
    // logger that writes to it.
    std::unique_ptr<std::ofstream> file;
    std::shared_ptr<spdlog::sinks::sink> file_sink;
    std::shared_ptr<spdlog::logger> logger;
    std::string name = "app";
    Level max_level =
#ifdef NDEBUG
        Level::info;
#else
        Level::debug;
#endif
};

// Read without the registry's lock by every writer before it formats its line; the lock still
// orders what write() does with a line.
std::atomic<int> g_max_level{static_cast<int>(
#ifdef NDEBUG
    Level::info
#else
    Level::debug
#endif
    )};
std::atomic<int> g_captures{0};

Registry& registry() {
    static Registry r;
    return r;
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::error: return spdlog::level::err;
        case Level::warning: return spdlog::level::warn;
        case Level::info: return spdlog::level::info;
        case Level::debug: return spdlog::level::debug;
    }
    return spdlog::level::info;
}

constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S.%e %^%-5l%$ [%t] %v";

}  // namespace

struct Capture::State {
    mutable std::mutex mutex;
    std::vector<CapturedLine> lines;
};

void write(Level level, std::string_view text) {
    Registry& r = registry();
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard lock(r.mutex);
        for (Capture* c : r.captures) {
            // Capture's state is only reached under the registry lock, so it cannot be torn down
            // while a line is recorded.
            c->state_->lines.push_back({level, std::string(text)});
        }
        if (static_cast<int>(level) > static_cast<int>(r.max_level)) return;
        if (!r.logger) {
            r.logger = spdlog::stderr_color_mt(r.name);
            r.logger->set_level(spdlog::level::debug);
            r.logger->flush_on(spdlog::level::warn);
            if (r.file_sink) r.logger->sinks().push_back(r.file_sink);
            r.logger->set_pattern(kPattern);
        }
        logger = r.logger;
    }
    logger->log(to_spdlog(level), "{}", text);
}

void set_name(std::string_view name) {
    std::lock_guard lock(registry().mutex);
    registry().name = std::string(name);
}

bool write_also_to_file(const std::filesystem::path& file) {
    // std::ofstream takes the path's native form: UTF-16 on Windows, never the ANSI code page.
    auto stream = std::make_unique<std::ofstream>(file, std::ios::binary | std::ios::trunc);
    if (!*stream) return false;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*stream, true);
    sink->set_pattern(kPattern);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.logger) {
        // Only the thread that writes the first lines calls this, before any other thread logs.
        auto& sinks = r.logger->sinks();
        if (r.file_sink) sinks.erase(std::remove(sinks.begin(), sinks.end(), r.file_sink), sinks.end());
        sinks.push_back(sink);
    }
    r.file_sink = std::move(sink);
    r.file = std::move(stream);
    return true;
}

void set_max_level(Level level) {
    std::lock_guard lock(registry().mutex);
    registry().max_level = level;
    g_max_level.store(static_cast<int>(level), std::memory_order_relaxed);
}

bool enabled(Level level) {
    return static_cast<int>(level) <= g_max_level.load(std::memory_order_relaxed) ||
           g_captures.load(std::memory_order_relaxed) > 0;
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::error: return "error";
        case Level::warning: return "warning";
        case Level::info: return "info";
        case Level::debug: return "debug";
    }
    return "info";
}

Capture::Capture() : state_(std::make_unique<State>()) {
    std::lock_guard lock(registry().mutex);
    registry().captures.push_back(this);
    g_captures.fetch_add(1, std::memory_order_relaxed);
}

Capture::~Capture() {
    {
        std::lock_guard lock(registry().mutex);
        auto& v = registry().captures;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        g_captures.fetch_sub(1, std::memory_order_relaxed);
    }
}

std::vector<CapturedLine> Capture::lines() const {
    std::lock_guard lock(registry().mutex);
    return state_->lines;
}

bool Capture::contains(Level level, std::string_view text) const {
    auto all = lines();
    return std::any_of(all.begin(), all.end(),
                       [&](const CapturedLine& l) { return l.level == level && l.text == text; });
}

bool Capture::contains_fragment(Level level, std::string_view fragment) const {
    auto all = lines();
    return std::any_of(all.begin(), all.end(), [&](const CapturedLine& l) {
        return l.level == level && l.text.find(fragment) != std::string::npos;
    });
}

void Capture::clear() {
    std::lock_guard lock(registry().mutex);
    state_->lines.clear();
}

}  // namespace engine::log
