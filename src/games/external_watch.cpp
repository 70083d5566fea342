#include "games/external_watch.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "base/ascii.hpp"
#include "engine/app/post_count.hpp"
#include "engine/app/schedule.hpp"
#include "engine/app/thread.hpp"
#include "engine/log/log.hpp"

namespace tovik::games {
namespace {

constexpr std::string_view kExternalLaunchLine =
    "Game client started outside the launcher \xE2\x80\x94 hiding to the tray";

// The system's process snapshot keeps at most this many UTF-16 units of an executable's name.
constexpr std::size_t kSnapshotNameUnits = 260;

// ICU counts in 32-bit lengths; no executable name comes near this.
constexpr std::size_t kLongestName = 1 << 16;

std::u16string utf16_of(std::string_view utf8) {
    if (utf8.size() > kLongestName) utf8 = utf8.substr(0, kLongestName);
    std::u16string out(utf8.size(), u'\0');  // never more units than bytes
    int32_t length = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Lower-cased by the root locale's full mapping, so the answer never depends on the player's
// language; back in UTF-8 with U+FFFD in place of a lone surrogate.
std::string lowered_utf8(std::u16string_view text) {
    if (text.empty()) return {};
    UErrorCode err = U_ZERO_ERROR;
    std::u16string lowered(text.size() * 3, u'\0');  // full mappings grow a unit into at most three
    const int32_t lowered_length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), text.data(),
                                                static_cast<int32_t>(text.size()), "", &err);
    if (U_FAILURE(err)) return {};
    lowered.resize(static_cast<std::size_t>(lowered_length));

    std::string out(lowered.size() * 3, '\0');
    int32_t length = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, lowered.data(),
                       static_cast<int32_t>(lowered.size()), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string watched_form_of_text(std::string_view utf8) { return lowered_utf8(utf16_of(utf8)); }

// A file name in the system's own units: bytes of UTF-8 on Linux, UTF-16 on Windows. (Templates,
// so that only the branch of this system's units is compiled.)
template <class Unit>
using NameView = std::basic_string_view<Unit>;

// The part of a name that is compared: on Windows what the process snapshot keeps, up to the first
// zero unit and at most 260 units; on Linux what ICU can take.
template <class Unit>
NameView<Unit> compared_part(NameView<Unit> name) {
    if constexpr (sizeof(Unit) == 1) {
        return name.substr(0, kLongestName);
    } else {
        return name.substr(0, std::min(name.find(Unit{}), kSnapshotNameUnits));
    }
}

template <class Unit>
std::string watched_form_of_units(NameView<Unit> name) {
    if constexpr (sizeof(Unit) == 1) {
        return watched_form_of_text(name);
    } else {
        return lowered_utf8(std::u16string(name.begin(), name.end()));
    }
}

template <class Unit>
bool is_ascii(NameView<Unit> name) {
    return std::all_of(name.begin(), name.end(), [](Unit unit) {
        return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(unit)) < 0x80;
    });
}

// The name lower-cased by ASCII rules is `lowered`. Meant for an all-ASCII name only.
template <class Unit>
bool ascii_lowers_to(NameView<Unit> name, std::string_view lowered) {
    return std::equal(name.begin(), name.end(), lowered.begin(), lowered.end(),
                      [](Unit unit, char c) { return base::ascii_lower(static_cast<char>(unit)) == c; });
}

// Whether a process's executable file name is one of the watched names, which are lower-cased
// already. An ASCII name decodes to itself and the root locale's full lower-casing maps ASCII
// only to ASCII, so for such a name the ASCII rules give exactly what ICU would, without the
// three conversions for every process of the system. The converse does not hold (the Kelvin sign
// lowers to 'k'), so any other name goes the whole way.
template <class Unit>
bool is_watched(NameView<Unit> name, const std::vector<std::string>& watched) {
    name = compared_part(name);
    if (is_ascii(name)) {
        return std::any_of(watched.begin(), watched.end(),
                           [&](const std::string& w) { return ascii_lowers_to(name, w); });
    }
    const std::string lowered = watched_form_of_units(name);
    return std::find(watched.begin(), watched.end(), lowered) != watched.end();
}

std::vector<std::string> copy_of(ExternalGameWatch::Names& names) {
    std::lock_guard lock(names.mutex);
    return names.names;
}

}  // namespace

void process_watch_pass(ExternalGameWatch::Names& names, ExternalGameWatch::Scan& scan, const ProcessLister& list) {
    const std::vector<std::string> watched = copy_of(names);
    if (watched.empty()) return;
    const auto wanted = [&watched](platform::ProcessFileName name) { return is_watched(name, watched); };
    const auto processes = list(wanted);
    if (!processes) return;

    // The list was narrowed by the name the system gave it; the listed path's file name decides.
    std::vector<std::uint32_t> found;
    for (const auto& process : *processes) {
        if (wanted(process.executable.filename().native())) found.push_back(process.pid);
    }
    {
        std::lock_guard lock(scan.mutex);
        scan.pids = std::move(found);
    }
    // Counted once the scan can be taken: the frame's poll sleeps until a post comes.
    engine::note_thread_post();
}

void run_process_watch(std::shared_ptr<ExternalGameWatch::Names> names, std::shared_ptr<ExternalGameWatch::Scan> scan,
                       GameTimings timings) {
    for (;;) {
        process_watch_pass(*names, *scan);
        std::this_thread::sleep_for(timings.process_watch_pass);
    }
}

base::Result<void, std::string> ProcessWatchStarter::start_process_watch_thread(
    std::shared_ptr<ExternalGameWatch::Names> names, std::shared_ptr<ExternalGameWatch::Scan> scan,
    GameTimings timings) {
    auto started = engine::spawn_named(kProcessWatchThreadName,
                                       [names, scan, timings] { run_process_watch(names, scan, timings); });
    if (!started) return base::unexpected(started.error());
    // It runs until the process ends; it holds nothing that needs an orderly end.
    started->detach();
    return {};
}

void start_external_watch(engine::Res<ExternalGameWatch> watch, engine::Res<GameTimings> timings,
                          engine::Res<ProcessWatchStarter> starter) {
    if (auto started = starter->start(watch->watched_names, watch->latest_scan, *timings); !started)
        engine::log::warn("Process watch thread failed to start: {}", started.error());
}

void sync_watched_names(engine::Res<GameLibrary> library, engine::Res<ExternalGameWatch> watch) {
    if (!library.is_changed()) return;
    std::vector<std::string> names;
    const auto take = [&](std::string_view candidate) {
        std::string name = watched_form_of_text(candidate);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    for (GameId game : all_games) {
        take(GameId::client_executable);
        if (const auto& installed = library->game_entry(game).installed) take(installed->exe);
    }
    std::lock_guard lock(watch->watched_names->mutex);
    watch->watched_names->names = std::move(names);
}

void hide_on_external_launch(engine::ThreadPosts, engine::ResMut<ExternalGameWatch> watch,
                             engine::Res<GameLibrary> library, engine::EventWriter<core::tray::HideToTray> hide) {
    std::optional<std::vector<std::uint32_t>> taken;
    {
        ExternalGameWatch::Scan& scan = *watch.get().latest_scan;
        std::lock_guard lock(scan.mutex);
        taken = std::exchange(scan.pids, std::nullopt);
    }
    if (!taken) return;

    std::unordered_set<std::uint32_t> own_clients;
    for (GameId game : all_games) {
        if (const auto& client = library->game_entry(game).client_process)
            own_clients.insert(static_cast<std::uint32_t>(client->id()));
    }
    const bool new_external = std::any_of(taken->begin(), taken->end(), [&](std::uint32_t pid) {
        return !own_clients.contains(pid) && !watch.get().known_pids.contains(pid);
    });

    ExternalGameWatch& state = *watch;
    const bool was_primed = state.primed;
    state.known_pids = std::unordered_set<std::uint32_t>(taken->begin(), taken->end());
    state.primed = true;
    if (was_primed && new_external) {
        engine::log::info("{}", kExternalLaunchLine);
        hide.send(core::tray::HideToTray{});
    }
}

void add_watch_systems(engine::App& app) {
    app.init_resource<ExternalGameWatch>();
    app.init_resource<GameTimings>();
    app.init_resource<ProcessWatchStarter>();
    app.add_event<core::tray::HideToTray>();
    app.add_systems(engine::Startup, start_external_watch);
    app.add_systems(engine::Update,
                    engine::chain(engine::system(sync_watched_names).when_inputs_change(),
                                  engine::system(hide_on_external_launch).when_inputs_change()));
}

}  // namespace tovik::games
