// The watch for a game client started without the launcher: the scans it reacts to are mostly fed
// by hand; one case runs the real thread against a real process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "engine/app/app.hpp"
#include "engine/app/post_count.hpp"
#include "engine/log/log.hpp"
#include "games/external_watch.hpp"
#include "games/library.hpp"
#include "tests/support/sleeper.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using engine::log::Level;
using tovik::core::tray::HideToTray;
using tovik::games::ExternalGameWatch;
using tovik::games::GameId;
using tovik::games::GameLibrary;
using tovik::games::InstalledInfo;
using Pids = std::vector<std::uint32_t>;

constexpr std::string_view kLine = "Game client started outside the launcher \xE2\x80\x94 hiding to the tray";

struct Hides {
    int count = 0;
};
void count_hides(engine::EventReader<HideToTray> hides, engine::ResMut<Hides> n) {
    for (const auto& e : hides.read()) {
        (void)e;
        ++n->count;
    }
}

int lines_of(const engine::log::Capture& log) {
    const auto lines = log.lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [](const auto& l) { return l.level == Level::info && l.text == kLine; }));
}

// The two frame systems, where the test plays the thread's part, or all the watch's systems with a
// thread that passes every 20 ms.
struct Launcher {
    engine::App app;
    engine::log::Capture log;

    explicit Launcher(bool with_thread = false) {
        app.init_resource<GameLibrary>();
        app.init_resource<Hides>();
        if (with_thread) {
            tovik::games::GameTimings timings;
            timings.process_watch_pass = 20ms;
            app.insert_resource(timings);
            tovik::games::add_watch_systems(app);
        } else {
            app.init_resource<ExternalGameWatch>();
            app.add_systems(engine::Update,
                            engine::chain(engine::system(tovik::games::sync_watched_names).when_inputs_change(),
                                          engine::system(tovik::games::hide_on_external_launch).when_inputs_change()));
        }
        app.add_systems(engine::PostUpdate, count_hides);
    }
    // A read: the shared lists are reached through it without marking the watch changed, as the
    // thread reaches them.
    const ExternalGameWatch& watch() { return *app.world().resource<ExternalGameWatch>(); }
    GameLibrary& library() { return *app.world().resource_mut<GameLibrary>(); }
    int hides() { return app.world().resource<Hides>()->count; }
    // As a pass of the thread publishes: the scan in place, then the post.
    void publish(Pids pids) {
        {
            auto& scan = *watch().latest_scan;
            std::lock_guard lock(scan.mutex);
            scan.pids = std::move(pids);
        }
        engine::note_thread_post();
    }
    std::vector<std::string> watched() {
        auto& names = *watch().watched_names;
        std::lock_guard lock(names.mutex);
        return names.names;
    }
};

struct Step {
    std::optional<Pids> scan;  // none: the thread published nothing before this frame
    int new_hides;
};
struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

TEST(ExternalWatch, hides_once_per_newly_seen_client_after_the_first_scan) {
    const std::vector<Scenario> scenarios{
        {"a client already running at start", {{Pids{10}, 0}, {Pids{10}, 0}, {Pids{10}, 0}}},
        {"a client started later", {{Pids{}, 0}, {Pids{}, 0}, {Pids{20}, 1}, {Pids{20}, 0}, {Pids{20}, 0}}},
        {"a frame without a scan neither primes nor forgets",
         {{std::nullopt, 0}, {Pids{5}, 0}, {std::nullopt, 0}, {Pids{5}, 0}, {Pids{5, 6}, 1}}},
        {"shown again: nothing until a second client appears",
         {{Pids{}, 0}, {Pids{1}, 1}, {Pids{1}, 0}, {Pids{1}, 0}, {Pids{1, 2}, 1}}},
        {"the client restarted under a new id", {{Pids{}, 0}, {Pids{1}, 1}, {Pids{}, 0}, {Pids{3}, 1}}},
        {"the old id back after a scan without it", {{Pids{}, 0}, {Pids{1}, 1}, {Pids{}, 0}, {Pids{1}, 1}}},
        {"a client that ends hides nothing", {{Pids{1, 2}, 0}, {Pids{1}, 0}, {Pids{}, 0}}},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        Launcher l;
        int expected = 0;
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = scenario.steps[i];
            if (step.scan) l.publish(*step.scan);
            l.app.update();
            expected += step.new_hides;
            EXPECT_EQ(l.hides(), expected);
            EXPECT_EQ(lines_of(l.log), expected);
            std::lock_guard lock(l.watch().latest_scan->mutex);
            EXPECT_FALSE(l.watch().latest_scan->pids.has_value()) << "a scan was left for a second frame";
        }
    }
}

TEST(ExternalWatch, the_launchers_own_client_is_not_external) {
    Launcher l;
    auto& entry = l.library().game_entry_mut(GameId::ulmora());
    entry.client_process.emplace(tovik::testing::start_sleeper());
    const auto own = static_cast<std::uint32_t>(entry.client_process->id());

    l.publish({});
    l.app.update();
    l.publish({own});
    l.app.update();
    EXPECT_EQ(l.hides(), 0);
    EXPECT_EQ(lines_of(l.log), 0);

    l.publish({own, own + 1});
    l.app.update();
    EXPECT_EQ(l.hides(), 1) << "a second client beside the own one is external";

    (void)entry.client_process->terminate();
    entry.client_process->wait();
}

TEST(ExternalWatch, watched_names_are_the_fixed_name_then_the_installed_exe_lower_cased_without_repeats) {
    struct Case {
        std::optional<std::string> installed_exe;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {std::nullopt, {"ulmora-client.exe"}},
        {"ULMORA-Client.EXE", {"ulmora-client.exe"}},
        {"Ulmora-DX12.exe", {"ulmora-client.exe", "ulmora-dx12.exe"}},
        {"\xC3\x84RGER.EXE", {"ulmora-client.exe", "\xC3\xA4rger.exe"}},  // Ä
        // The full mapping: capital I with dot above becomes i and a combining dot, not a bare i.
        {"\xC4\xB0X.exe", {"ulmora-client.exe", "i\xCC\x87x.exe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed_exe.value_or("(not installed)"));
        Launcher l;
        if (c.installed_exe)
            l.library().game_entry_mut(GameId::ulmora()).installed = InstalledInfo{"1.0.0", *c.installed_exe, 0, "x64"};
        l.app.update();
        EXPECT_EQ(l.watched(), c.names);
    }
}

TEST(ExternalWatch, watched_names_follow_the_library_only_when_it_changes) {
    Launcher l;
    l.app.update();
    {
        std::lock_guard lock(l.watch().watched_names->mutex);
        l.watch().watched_names->names = {"stale"};
    }
    l.app.update();
    EXPECT_EQ(l.watched(), std::vector<std::string>{"stale"}) << "rebuilt without a change of the library";

    l.library().game_entry_mut(GameId::ulmora()).installed = InstalledInfo{"1.0.1", "Ulmora-Next.exe", 0, "x64"};
    l.app.update();
    EXPECT_EQ(l.watched(), (std::vector<std::string>{"ulmora-client.exe", "ulmora-next.exe"}));
}

// A list that narrows its answer by the pass's name test as the system's list does, keeping the
// ids whose name the test let through; or, not narrowing, hands the pass every entry.
struct FakeList {
    int calls = 0;
    bool narrows = true;
    std::optional<std::vector<platform::ProcessEntry>> answer;
    Pids let_through;
    tovik::games::ProcessLister lister() {
        return [this](const platform::ProcessNameFilter& wanted) -> std::optional<std::vector<platform::ProcessEntry>> {
            ++calls;
            if (!answer || !narrows) return answer;
            std::vector<platform::ProcessEntry> kept;
            for (const auto& entry : *answer) {
                if (!wanted(entry.executable.filename().native())) continue;
                let_through.push_back(entry.pid);
                kept.push_back(entry);
            }
            return kept;
        };
    }
};

TEST(ExternalWatch, a_pass_publishes_the_ids_whose_file_name_is_watched_in_any_letter_case) {
    ExternalGameWatch watch;
    watch.watched_names->names = {"ulmora-client.exe", "ulmora-dx12.exe"};
    watch.latest_scan->pids = Pids{99};  // an earlier scan nobody took
    FakeList list;
    list.answer = std::vector<platform::ProcessEntry>{
        {11, "/games/ulmora/ULMORA-CLIENT.EXE"},   {12, "/games/ulmora/ulmora-client.exe.bak"},
        {13, "/games/ulmora-client.exe/launcher"}, {14, "/elsewhere/Ulmora-DX12.exe"},
        {15, "/games/ulmora/ulmora-client"},       {16, "/games/ulmora/ulmora-client.exe"},
    };
    const std::uint64_t posts_before = engine::thread_posts_so_far();
    tovik::games::process_watch_pass(*watch.watched_names, *watch.latest_scan, list.lister());
    EXPECT_EQ(watch.latest_scan->pids, (Pids{11, 14, 16}));
    EXPECT_GT(engine::thread_posts_so_far(), posts_before) << "a published scan is a post for the frame's poll";

    list.answer = std::vector<platform::ProcessEntry>{{20, "/usr/bin/sleep"}};
    tovik::games::process_watch_pass(*watch.watched_names, *watch.latest_scan, list.lister());
    EXPECT_EQ(watch.latest_scan->pids, Pids{}) << "an empty result is published as well";
}

// The name test the list narrows by is the pass's own comparison: ASCII names take a shortcut
// past ICU, which must find what the full lower-casing finds, also for names that are not ASCII
// but lower to ASCII.
TEST(ExternalWatch, a_pass_finds_the_same_ids_whether_or_not_the_list_narrows_by_name) {
    struct Case {
        std::filesystem::path exe;
        bool watched;
    };
    const std::vector<Case> cases{
        {"/games/Ulmora-Client.Exe", true},
        {"/games/ulmora-client.ex", false},
        {"/games/ulmora-client.exe.old", false},
        {"/games/ulmora-client.exe/other", false},
        {u8"/games/\u212AELVIN.exe", true},  // the Kelvin sign lowers to a plain k
        {u8"/games/kelvin.exe", true},
        {u8"/games/\u00C4RGER.EXE", true},           // Ä to ä
        {u8"/games/ULMORA-CL\u0130ENT.EXE", false},  // İ lowers to i and a combining dot
        {u8"/games/ulmora-cl\u0131ent.exe", false},  // a dotless ı is no i
    };
    std::vector<platform::ProcessEntry> entries;
    Pids expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto pid = static_cast<std::uint32_t>(100 + i);
        entries.push_back({pid, cases[i].exe});
        if (cases[i].watched) expected.push_back(pid);
    }
    for (const bool narrows : {true, false}) {
        SCOPED_TRACE(narrows ? "narrowed by name" : "every process");
        ExternalGameWatch watch;
        watch.watched_names->names = {"ulmora-client.exe", "kelvin.exe", "\xC3\xA4rger.exe"};
        FakeList list;
        list.narrows = narrows;
        list.answer = entries;
        tovik::games::process_watch_pass(*watch.watched_names, *watch.latest_scan, list.lister());
        EXPECT_EQ(watch.latest_scan->pids, expected);
        if (narrows) {
            EXPECT_EQ(list.let_through, expected);
        }
    }
}

TEST(ExternalWatch, a_pass_publishes_nothing_without_names_or_without_a_list) {
    ExternalGameWatch watch;
    FakeList list;
    list.answer = std::vector<platform::ProcessEntry>{{11, "/games/ulmora-client.exe"}};
    tovik::games::process_watch_pass(*watch.watched_names, *watch.latest_scan, list.lister());
    EXPECT_EQ(list.calls, 0) << "the system's list was taken while no name was watched";
    EXPECT_FALSE(watch.latest_scan->pids.has_value());

    watch.watched_names->names = {"ulmora-client.exe"};
    watch.latest_scan->pids = Pids{7};
    list.answer.reset();
    tovik::games::process_watch_pass(*watch.watched_names, *watch.latest_scan, list.lister());
    EXPECT_EQ(list.calls, 1);
    EXPECT_EQ(watch.latest_scan->pids, Pids{7}) << "a failed list must not replace the untaken scan";
}

TEST(ExternalWatch, a_watch_thread_that_cannot_start_is_logged_and_the_launcher_runs_without_it) {
    Launcher l(/*with_thread=*/true);
    int attempts = 0;
    l.app.insert_resource(tovik::games::ProcessWatchStarter{
        [&](auto, auto, tovik::games::GameTimings) -> base::Result<void, std::string> {
            ++attempts;
            return base::unexpected(std::string("Resource temporarily unavailable"));
        }});
    for (int i = 0; i < 3; ++i) l.app.update();
    EXPECT_EQ(attempts, 1) << "a failed start is tried again";
    EXPECT_TRUE(
        l.log.contains(Level::warning, "Process watch thread failed to start: Resource temporarily unavailable"));
    EXPECT_EQ(l.hides(), 0);
}

// The real thread and process list: a client started once the watch has taken its first scan
// hides the launcher once. The client is a copy of this test program, running only its waiting
// case, under the client's name.
TEST(ExternalWatch, a_client_started_later_is_found_by_the_thread_and_hides_once) {
    Launcher l(/*with_thread=*/true);
    const auto frames_until = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            l.app.update();
            std::this_thread::sleep_for(5ms);
        }
        return done();
    };
    ASSERT_TRUE(frames_until([&] { return l.app.world().resource<ExternalGameWatch>()->primed; }));

    const auto dir = tovik::testing::make_temp_dir("external-watch");
    auto options = tovik::testing::sleeper_options();
    std::filesystem::copy_file(options.executable, dir / "ulmora-client.exe");
    options.executable = dir / "ulmora-client.exe";
    auto client = platform::ChildProcess::spawn(options);
    ASSERT_TRUE(client.has_value()) << client.error().message;

    EXPECT_TRUE(frames_until([&] { return l.hides() > 0; }));
    // Several more passes see the same client: no second hide.
    const auto later = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < later) {
        l.app.update();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(l.hides(), 1);
    EXPECT_EQ(lines_of(l.log), 1);

    (void)client->terminate();
    client->wait();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
