#pragma once
// The watch for a game client started without the launcher: a worker thread lists the user's
// processes once a pass and publishes the ids of those whose executable has a watched name; the
// frame systems keep the names up to date and hide the launcher when a new client shows up.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/tray.hpp"
#include "engine/app/app.hpp"
#include "engine/ecs/event.hpp"
#include "engine/ecs/resource.hpp"
#include "games/library.hpp"
#include "platform/process_list.hpp"

namespace tovik::games {

inline constexpr std::string_view kProcessWatchThreadName = "tovik-proc-watch";

struct ProcessWatchTimings {
    std::chrono::milliseconds pass{1000};  // the thread's sleep after each pass
};

// The list of processes a pass looks at; the system's list of this user's processes by default.
using ProcessLister = std::function<std::optional<std::vector<platform::ProcessEntry>>()>;

// One pass of the watch thread: copies the names, and unless none is watched, publishes the ids of
// the listed processes whose executable's file name is one of them (an empty list too), replacing
// a scan nobody took. A list that cannot be taken publishes nothing. Names are compared after
// decoding (U+FFFD for what does not decode) and full Unicode lower-casing of no particular
// language, the same as the watched names get.
void process_watch_pass(ExternalGameWatch::Names& names, ExternalGameWatch::Scan& scan,
                        const ProcessLister& list = platform::list_user_processes);

// The watch thread's body: a pass, then a sleep, for the life of the process.
[[noreturn]] void run_process_watch(std::shared_ptr<ExternalGameWatch::Names> names,
                                    std::shared_ptr<ExternalGameWatch::Scan> scan, ProcessWatchTimings timings);

// Start-up: starts the detached watch thread; when it cannot start, logs why and goes on without it.
void start_external_watch(engine::Res<ExternalGameWatch> watch, engine::Res<ProcessWatchTimings> timings);

// In a frame in which the library changed: the fixed client name, then the installed record's
// executable, lower-cased and without repeats, become the watched names.
void sync_watched_names(engine::Res<GameLibrary> library, engine::Res<ExternalGameWatch> watch);

// Takes the latest scan; after the first one, a process that is neither the launcher's own client
// nor seen in the previous scan hides the launcher to the notification area.
void hide_on_external_launch(engine::ResMut<ExternalGameWatch> watch, engine::Res<GameLibrary> library,
                             engine::EventWriter<core::tray::HideToTray> hide);

// The watch resource and timings (unless present), the start-up system, and the names then the
// reaction in every frame's update.
void add_watch_systems(engine::App& app);

}  // namespace tovik::games
