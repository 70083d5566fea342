#include "engine/log/log.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace engine::log {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<Capture*> captures;
    std::shared_ptr<spdlog::logger> logger;
    std::string name = "app";
    Level max_level =
#ifdef NDEBUG
        Level::info;
#else
        Level::debug;
#endif
};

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
            r.logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%-5l%$ [%t] %v");
            r.logger->set_level(spdlog::level::debug);
            r.logger->flush_on(spdlog::level::warn);
        }
        logger = r.logger;
    }
    logger->log(to_spdlog(level), "{}", text);
}

void set_name(std::string_view name) {
    std::lock_guard lock(registry().mutex);
    registry().name = std::string(name);
}

void set_max_level(Level level) {
    std::lock_guard lock(registry().mutex);
    registry().max_level = level;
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
}

Capture::~Capture() {
    {
        std::lock_guard lock(registry().mutex);
        auto& v = registry().captures;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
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
