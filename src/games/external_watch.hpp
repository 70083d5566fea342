#pragma once
// The watch for a game client started without the launcher: a worker thread lists the user's
// processes once a pass and publishes the ids of those whose executable has a watched name; the
// frame systems keep the names up to date and hide the launcher when a new client shows up.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/shell/tray.hpp"
#include "engine/app/app.hpp"
#include "engine/app/thread_posts.hpp"
#include "engine/ecs/event.hpp"
#include "engine/ecs/resource.hpp"
#include "games/library.hpp"
#include "games/timings.hpp"
#include "platform/process_list.hpp"

namespace tovik::games {

// Linux keeps 15 bytes of a thread's name; this one fits whole, so tools show it as it is.
inline constexpr std::string_view kProcessWatchThreadName = "tovik-procwatch";
static_assert(kProcessWatchThreadName.size() <= 15);

// The list of processes a pass looks at, given the test of an executable's file name that the
// pass applies (so that it can pass over other names before its costlier checks); the system's
// list of this user's processes by default.
using ProcessLister =
    std::function<std::optional<std::vector<platform::ProcessEntry>>(const platform::ProcessNameFilter&)>;

// One pass of the watch thread: copies the names, and unless none is watched, publishes the ids of
// the listed processes whose executable's file name is one of them (an empty list too), replacing
// a scan nobody took, and counts a thread post once it is in place. A list that cannot be taken
// publishes nothing. Names are compared after decoding (U+FFFD for what does not decode) and full
// Unicode lower-casing of no particular language, the same as the watched names get.
void process_watch_pass(ExternalGameWatch::Names& names, ExternalGameWatch::Scan& scan,
                        const ProcessLister& list = platform::list_user_processes);

// The watch thread's body: a pass, then a sleep, for the life of the process.
[[noreturn]] void run_process_watch(std::shared_ptr<ExternalGameWatch::Names> names,
                                    std::shared_ptr<ExternalGameWatch::Scan> scan, GameTimings timings);

// Starts the watch thread on the two shared values; the system's reason when it cannot. The
// default starts the detached thread "tovik-procwatch" running run_process_watch; tests replace it.
struct ProcessWatchStarter {
    std::function<base::Result<void, std::string>(std::shared_ptr<ExternalGameWatch::Names>,
                                                  std::shared_ptr<ExternalGameWatch::Scan>, GameTimings)>
        start = start_process_watch_thread;

    static base::Result<void, std::string> start_process_watch_thread(std::shared_ptr<ExternalGameWatch::Names> names,
                                                                      std::shared_ptr<ExternalGameWatch::Scan> scan,
                                                                      GameTimings timings);
};

// Start-up: starts the watch thread; when it cannot start, logs why and goes on without it.
void start_external_watch(engine::Res<ExternalGameWatch> watch, engine::Res<GameTimings> timings,
                          engine::Res<ProcessWatchStarter> starter);

// In a frame in which the library changed: the fixed client name, then the installed record's
// executable, lower-cased and without repeats, become the watched names.
void sync_watched_names(engine::Res<GameLibrary> library, engine::Res<ExternalGameWatch> watch);

// Takes the latest scan; after the first one, a process that is neither the launcher's own client
// nor seen in the previous scan hides the launcher to the notification area. Each published scan
// is a thread post, which wakes it; between passes it sleeps.
void hide_on_external_launch(engine::ThreadPosts, engine::ResMut<ExternalGameWatch> watch,
                             engine::Res<GameLibrary> library, engine::EventWriter<core::tray::HideToTray> hide);

// The watch resource, its timings and its starter (each unless present), the start-up system, and the names then the
// reaction in every frame's update.
void add_watch_systems(engine::App& app);

}  // namespace tovik::games
