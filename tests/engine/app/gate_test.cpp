// Systems registered with when_inputs_change(): skipped while nothing their parameters read moved.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/app/channel.hpp"
#include "engine/app/state.hpp"
#include "engine/app/thread_posts.hpp"

namespace {

using namespace engine;

struct Config {
    int v = 0;
};
struct Other {
    int v = 0;
};
struct Value {
    int v = 0;
};
struct Tag {};
struct Unrelated {};
struct Ping {};

// The gated system writes this itself through ResMut, yet the second frame is expected to add no
// run, so its own write must not wake it.
struct Runs {
    int count = 0;
};

// Reads a resource, a filtered query and events; counts its runs.
void observe(Res<Config>, Query<const Value, With<Tag>>, EventReader<Ping> pings, ResMut<Runs> runs) {
    // Takes the events so that none stay unread; an unread event would get the system run again in
    // the next frame.
    for (const Ping& p : pings.read()) (void)p;
    ++runs->count;
}

struct Fixture {
    App app;
    Entity tagged;
    Entity plain;
    Fixture() {
        app.init_resource<Runs>();
        app.insert_resource(Config{});
        app.insert_resource(Other{});
        tagged = app.world().spawn(Value{1}, Tag{});
        plain = app.world().spawn(Value{2});
        app.add_event<Ping>();
        app.add_systems(Update, system(observe).when_inputs_change());
    }
    int frame() {
        int before = app.world().resource<Runs>()->count;
        app.update();
        return app.world().resource<Runs>()->count - before;
    }
};

// Each case makes one change between frames and says whether the next frame must run the system.
// The write to plain shows that the watch is coarser than the query: that entity lacks Tag and is
// not yielded, but its Value sits in watched storage, so a needless run is accepted.
TEST(GatedSystem, runs_once_after_each_change_it_can_see_and_sleeps_otherwise) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> poke;
        int runs;
    };
    const Case cases[] = {
        {"nothing", [](Fixture&) {}, 0},
        {"its resource written", [](Fixture& f) { f.app.world().resource_mut<Config>()->v = 3; }, 1},
        {"its resource replaced", [](Fixture& f) { f.app.insert_resource(Config{4}); }, 1},
        {"a value it reads written", [](Fixture& f) { f.app.world().get_mut<Value>(f.tagged)->v = 5; }, 1},
        {"a value outside its filter written: same storage", [](Fixture& f) { f.app.world().get_mut<Value>(f.plain)->v = 6; },
         1},
        {"its filter's component added", [](Fixture& f) { f.app.world().insert(f.plain, Tag{}); }, 1},
        {"its filter's component removed", [](Fixture& f) { f.app.world().remove<Tag>(f.tagged); }, 1},
        {"an entity it reads despawned", [](Fixture& f) { f.app.world().despawn(f.tagged); }, 1},
        {"a new entity it reads", [](Fixture& f) { f.app.world().spawn(Value{7}, Tag{}); }, 1},
        {"an event sent", [](Fixture& f) { f.app.world().send_event(Ping{}); }, 1},
        {"another resource written", [](Fixture& f) { f.app.world().resource_mut<Other>()->v = 8; }, 0},
        {"a component it does not read", [](Fixture& f) { f.app.world().insert(f.tagged, Unrelated{}); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        EXPECT_EQ(f.frame(), 1) << "the first frame runs it";
        // The baseline: the system has to be asleep here, or a run after the poke would prove
        // nothing about the poke.
        EXPECT_EQ(f.frame(), 0);
        c.poke(f);
        EXPECT_EQ(f.frame(), c.runs);
        EXPECT_EQ(f.frame(), 0) << "settled again";
    }
}

// When the parameters give no bounded set of things to watch, or what they read moves in each
// frame, the gate has to let the system run every time rather than miss a change. Four updates
// must give four runs.
TEST(GatedSystem, a_system_whose_reads_cannot_be_told_runs_every_frame) {
    struct Case {
        const char* name;
        std::function<void(App&, std::shared_ptr<int>)> add;
    };
    const Case cases[] = {
        {"exclusive",
         [](App& app, std::shared_ptr<int> n) {
             app.add_systems(Update, system([n](World&) { ++*n; }).when_inputs_change());
         }},
        {"a query of no storage",
         [](App& app, std::shared_ptr<int> n) {
             // Neither Entity nor an Optional requires a component, so an entity matches with or
             // without Value and no particular storage can stand for the query.
             app.add_systems(Update,
                             system([n](Query<Entity, Optional<const Value>>) { ++*n; }).when_inputs_change());
         }},
        {"the frame clock",
         [](App& app, std::shared_ptr<int> n) {
             app.add_plugin(TimePlugin());
             app.add_systems(Update, system([n](Res<Time>) { ++*n; }).when_inputs_change());
         }},
        {"a resource written every frame",
         [](App& app, std::shared_ptr<int> n) {
             app.add_systems(First, [](ResMut<Other> o) { ++o->v; });
             app.add_systems(Update, system([n](Res<Other>) { ++*n; }).when_inputs_change());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.insert_resource(Other{});
        app.world().spawn(Value{});
        auto n = std::make_shared<int>(0);
        c.add(app, n);
        for (int i = 0; i < 4; ++i) app.update();
        EXPECT_EQ(*n, 4);
    }
}

// The clock moves in each update, but the gated system does not take Time, so that must not wake
// it. The queued insert of Tag must, since it changes what the query yields.
TEST(GatedSystem, sleeps_while_only_the_frame_clock_moves_and_wakes_for_a_write_made_by_commands) {
    App app;
    app.add_plugin(TimePlugin());
    app.insert_resource(Config{});
    Entity e = app.world().spawn(Value{1});
    int runs = 0;
    // Counts frames in a Local, which is no write to the world.
    app.add_systems(Update, [e](Commands c, Local<int> frame) {
        if (++*frame == 4) c.entity(e).insert(Tag{});
    });
    app.add_systems(PostUpdate, system([&runs](Res<Config>, Query<Entity, With<Tag>>) { ++runs; }).when_inputs_change());
    for (int i = 0; i < 6; ++i) app.update();
    EXPECT_EQ(runs, 2) << "frame 1, then frame 4 for the tag inserted by a command";
}

// Frame i falls at i times 40 ms. The run at 0 asks for 100 ms, so the frames at 40 and 80 are
// skipped and 120 is the first past the alarm. The next alarm is due at 220 and met at 240, the
// one after at 340 and met at 360.
TEST(GatedSystem, a_time_alarm_wakes_it_at_the_moment_its_last_run_asked_for_and_no_sooner) {
    using namespace std::chrono_literals;
    ManualClock clock;
    App app;
    app.add_plugin(TimePlugin(clock.clocks()));
    struct Seen {
        std::vector<long long> at_ms;     // elapsed at each run
        std::vector<long long> since_ms;  // since the previous run
    } seen;
    // Asks for 100 ms after each run until 300 ms, then nothing.
    app.add_systems(Update, system([&seen](TimeAlarm time) {
                                seen.at_ms.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(time->elapsed()).count());
                                seen.since_ms.push_back(
                                    std::chrono::duration_cast<std::chrono::milliseconds>(time.since_last_run()).count());
                                if (time->elapsed() < 300ms) time.wake_after(100ms);
                            }).when_inputs_change());
    for (int i = 0; i < 12; ++i) {
        app.update();
        // Advanced after the update, so the first frame is at 0 ms.
        clock.advance(40ms);
    }
    EXPECT_EQ(seen.at_ms, (std::vector<long long>{0, 120, 240, 360}));
    EXPECT_EQ(seen.since_ms, (std::vector<long long>{0, 120, 120, 120})) << "the skipped frames' time included";
}

// Neither component is required by itself, but a match must hold at least one of the two, which
// gives the gate something to watch, unlike a query of optional parts. Both the spawn and the
// despawn of a match wake the system.
TEST(GatedSystem, a_query_narrowed_only_by_an_or_of_components_is_watched) {
    App app;
    int runs = 0;
    app.add_systems(Update, system([&runs](Query<Entity, Or<With<Tag>, With<Value>>>) { ++runs; }).when_inputs_change());
    app.update();
    app.world().spawn(Unrelated{});
    app.update();
    EXPECT_EQ(runs, 1) << "an entity it cannot yield";
    Entity e = app.world().spawn(Tag{});
    app.update();
    app.update();
    EXPECT_EQ(runs, 2);
    app.world().despawn(e);
    app.update();
    EXPECT_EQ(runs, 3);
}

// An optional resource is an input even while it is absent. Six updates give three runs: the first
// one, one after the insert and one after the removal.
TEST(GatedSystem, a_resource_that_comes_and_goes_is_seen_each_time) {
    App app;
    std::vector<int> seen;  // -1 absent, else the value
    app.add_systems(Update, system([&seen](std::optional<Res<Config>> c) {
                                seen.push_back(c ? (*c)->v : -1);
                            }).when_inputs_change());
    app.update();
    app.update();
    app.insert_resource(Config{5});
    app.update();
    app.update();
    app.world().remove_resource<Config>();
    app.update();
    app.update();
    EXPECT_EQ(seen, (std::vector<int>{-1, 5, -1}));
}

// The gate has to be checked when the system's turn comes, not once at the start of the frame, or
// the entity spawned in frame 3 would be noticed a frame late.
TEST(GatedSystem, commands_applied_at_a_sync_point_wake_a_later_system_in_the_same_frame) {
    App app;
    app.insert_resource(0);
    std::vector<int> counts;
    auto spawner = [](Commands c, ResMut<int> frame) {
        if (++*frame == 3) c.spawn(Value{1}, Tag{});
    };
    auto counter = [&counts](Query<const Value, With<Tag>> q) { counts.push_back(static_cast<int>(q.count())); };
    app.add_systems(Update, chain(spawner, system(counter).when_inputs_change()));
    for (int i = 0; i < 5; ++i) app.update();
    EXPECT_EQ(counts, (std::vector<int>{0, 1})) << "frame 1, then frame 3 with the spawned entity";
}

enum class Mode { Off, On };

// The gate has to compare with the system's last real run, not with the last frame in which its
// condition was asked. Otherwise a write made while Mode is Off could pass as already seen and be
// lost.
TEST(GatedSystem, changes_made_while_its_condition_was_false_are_seen_once_it_holds) {
    App app;
    app.add_plugin(StateSupportPlugin());
    app.init_state<Mode>(Mode::Off);
    Entity e = app.world().spawn(Value{1});
    std::vector<int> changed;
    // Counts entities, not writes: the spawn and the write of 2 both come before the first run and
    // still give 1.
    auto count_changed = [&changed](Query<Entity, Changed<Value>> q) { changed.push_back(static_cast<int>(q.count())); };
    app.add_systems(Update, system(count_changed).when_inputs_change().run_if(in_state(Mode::On)));
    app.update();
    app.world().get_mut<Value>(e)->v = 2;
    app.update();
    app.world().resource_mut<NextState<Mode>>()->set(Mode::On);
    app.update();  // the change made while off
    app.update();  // nothing new
    app.world().get_mut<Value>(e)->v = 3;
    app.update();
    EXPECT_EQ(changed, (std::vector<int>{1, 1}));
}

// An event that a reader leaves behind still counts as news for it. Two pings are sent in frame 3;
// the run there takes one, frame 4 takes the other, and frames 5 and 6 find nothing unread.
TEST(GatedSystem, a_reader_that_stops_part_way_is_run_again_for_the_events_it_left) {
    App app;
    app.add_event<Ping>();
    app.add_systems(PreUpdate, [](Local<int> frame, EventWriter<Ping> w) {
        if (++*frame == 3) {
            w.send(Ping{});
            w.send(Ping{});
        }
    });
    std::vector<int> taken;  // events taken by each run
    app.add_systems(Update, system([&taken](EventReader<Ping> pings) {
                                int n = 0;
                                for (const Ping& p : pings.read()) {
                                    (void)p;
                                    if (++n == 1) break;
                                }
                                taken.push_back(n);
                            }).when_inputs_change());
    for (int i = 0; i < 6; ++i) app.update();
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 1})) << "the second event in the frame after, then asleep";
}

// What another thread hands over: a channel's messages, or a flag raised with note_thread_post().
struct Mailbox {
    Receiver<int> inbox;
    // Shared so that a posting thread can hold the flag by itself, and so that Mailbox stays
    // movable, which a plain atomic member would prevent.
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
};

// Messages and the flag change inside the mailbox without a write to the resource, so Res alone
// would not show them; the ThreadPosts parameter ties the system to posts from other threads.
// After each post come two updates: the first runs the system, the second is skipped.
TEST(GatedSystem, a_system_taking_thread_posts_wakes_after_each_post_from_another_thread_and_sleeps_between) {
    auto ends = channel<int>();
    Sender<int> sender = std::move(ends.first);
    App app;
    app.insert_resource(Mailbox{std::move(ends.second)});
    struct Seen {
        int runs = 0;
        std::vector<int> messages;
        int flags = 0;
        bool closed = false;
    } seen;
    app.add_systems(Update, system([&seen](ThreadPosts, Res<Mailbox> box) {
                                ++seen.runs;
                                for (;;) {
                                    auto got = box->inbox.try_recv();
                                    // Asked before the break, which would otherwise leave the loop
                                    // without noting the close.
                                    if (got.is_closed()) seen.closed = true;
                                    if (!got) break;
                                    seen.messages.push_back(got.value());
                                }
                                if (box->flag->exchange(false)) ++seen.flags;
                            }).when_inputs_change());
    // Joins before returning, so the post is complete by the next update and the run counts do not
    // depend on timing.
    const auto on_another_thread = [](auto work) { std::thread(std::move(work)).join(); };
    app.update();
    app.update();
    EXPECT_EQ(seen.runs, 1) << "asleep while nothing was posted";

    on_another_thread([&] {
        (void)sender.send(1);
        (void)sender.send(2);
    });
    app.update();
    app.update();
    EXPECT_EQ(seen.runs, 2);
    EXPECT_EQ(seen.messages, (std::vector<int>{1, 2}));

    // Fetched with resource(), not resource_mut(), so that getting the flag is not itself a write
    // to Mailbox that wakes the system.
    std::shared_ptr<std::atomic<bool>> flag = app.world().resource<Mailbox>()->flag;
    on_another_thread([flag] {
        // The store comes first, so a system woken by the post finds the flag raised. The atomic
        // store by itself announces nothing to the app.
        flag->store(true);
        note_thread_post();
    });
    app.update();
    app.update();
    EXPECT_EQ(seen.runs, 3);
    EXPECT_EQ(seen.flags, 1);

    // The thread takes over the one remaining sender and destroys it, which closes the channel;
    // the system must wake although no message arrives.
    on_another_thread([s = std::move(sender)]() mutable { Sender<int> last = std::move(s); });
    app.update();
    app.update();
    EXPECT_EQ(seen.runs, 4);
    EXPECT_TRUE(seen.closed) << "the last sender gone is a post too";
}

// After quiet frames the gate must still notice what an earlier system of the same frame did, so
// it cannot decide for the whole frame in advance.
TEST(GatedSystem, a_change_made_earlier_in_a_quiet_frame_wakes_a_later_system_in_that_frame) {
    struct Case {
        const char* name;
        std::function<void(ResMut<Config>&, EventWriter<Ping>&)> change;
    };
    const Case cases[] = {
        {"a write", [](ResMut<Config>& c, EventWriter<Ping>&) { c->v = 1; }},
        {"an event", [](ResMut<Config>&, EventWriter<Ping>& w) { w.send(Ping{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.insert_resource(Config{});
        app.add_event<Ping>();
        std::vector<int> frames;
        auto frame = std::make_shared<int>(0);
        // Takes both mutable parameters in each frame but uses them in frame 4 alone. Holding
        // ResMut without writing through it must not count as a change, or the reader would run in
        // frames 2 and 3.
        auto changer = [frame, &c](ResMut<Config> config, EventWriter<Ping> pings) {
            if (++*frame == 4) c.change(config, pings);
        };
        auto reader = [frame, &frames](Res<Config>, EventReader<Ping> pings) {
            // Passes over the ping so that it does not keep the reader awake in frame 5.
            pings.clear();
            frames.push_back(*frame);
        };
        app.add_systems(Update, chain(changer, system(reader).when_inputs_change()));
        for (int i = 0; i < 6; ++i) app.update();
        EXPECT_EQ(frames, (std::vector<int>{1, 4})) << "frames 2 and 3 quiet, then woken in the frame of the change";
    }
}

// While nothing is written, a refusal stands and the condition is not asked again. Frame 1 asks,
// frame 2 asks because Value was written, frames 3 to 6 do not, frame 7 asks because of Config,
// and frame 8 finds the mode On and runs the system.
TEST(GatedSystem, a_condition_that_said_no_is_asked_again_only_after_a_write) {
    App app;
    app.add_plugin(StateSupportPlugin());
    app.init_state<Mode>(Mode::Off);
    app.insert_resource(Config{});
    Entity e = app.world().spawn(Value{1});
    int asked = 0;
    int runs = 0;
    auto on = [&asked](std::optional<Res<State<Mode>>> state) {
        ++asked;
        return state && (*state)->get() == Mode::On;
    };
    app.add_systems(Update, system([&runs](Query<const Value>) { ++runs; }).when_inputs_change().run_if(on));
    // Runs every frame and writes nothing, as the frame clock's system does: the tick moves.
    app.add_systems(First, [](Local<int> frames) { ++*frames; });
    app.update();
    app.world().get_mut<Value>(e)->v = 2;  // seen while its condition says no
    for (int i = 0; i < 5; ++i) app.update();
    EXPECT_EQ(asked, 2) << "the first frame and the frame after the write, not the quiet ones";
    app.world().resource_mut<Config>()->v = 1;  // a write it does not read asks the condition again
    app.update();
    EXPECT_EQ(asked, 3);
    app.world().resource_mut<NextState<Mode>>()->set(Mode::On);
    app.update();
    app.update();
    EXPECT_EQ(runs, 1) << "the change made while off, once the condition holds";
}

}  // namespace
