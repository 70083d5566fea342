/*
 * Checks how long events live and how each reader keeps its place among them. An `Events<Ping>`
 * buffer holds what was sent, while an `EventCursor` outside it records how far one reader has
 * come, so readers do not take events from each other. The tests up to the last drive whole frames
 * through `EventApp` and collect what the listening systems heard as strings; the last pairs a
 * buffer and a cursor by hand.
 */
#include "engine/ecs/event.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/app.hpp"

namespace {

using namespace engine;

struct Ping {
    int n = 0;
};
struct Heard {
    std::vector<std::string> lines;
};

// The number makes each instance a system of its own, with its own place among the events, and
// labels its lines: reader 2 hearing `Ping{7}` adds "2:7".
template <int Reader>
void listen(EventReader<Ping> reader, ResMut<Heard> heard) {
    for (const Ping& p : reader.read()) heard->lines.push_back(std::to_string(Reader) + ":" + std::to_string(p.n));
}

// Reads at most two events per run.
void listen_two(EventReader<Ping> reader, ResMut<Heard> heard) {
    int taken = 0;
    for (const Ping& p : reader.read()) {
        heard->lines.push_back(std::to_string(p.n));
        // Leaving after the second event keeps the third unread, because the reader's place moves
        // per event and not per `read()` call.
        if (++taken == 2) break;
    }
}

struct EventApp {
    App app;
    EventApp() { app.init_resource<Heard>().add_event<Ping>(); }
    void send(int n) { app.world().resource_mut<Events<Ping>>()->send(Ping{n}); }
    // Hands over the lines and empties the list, so the next call returns only what was heard
    // since.
    std::vector<std::string> heard() {
        auto lines = app.world().resource<Heard>()->lines;
        app.world().resource_mut<Heard>()->lines.clear();
        return lines;
    }
};

TEST(Events, an_event_sent_in_startup_is_read_in_the_first_frame_update) {
    EventApp t;
    t.app.add_systems(Startup, [](EventWriter<Ping> w) { w.send(Ping{7}); });
    t.app.add_systems(Update, listen<1>);
    t.app.update();
    EXPECT_EQ(t.heard(), (std::vector<std::string>{"1:7"}));
    t.app.update();
    EXPECT_TRUE(t.heard().empty());
}

TEST(Events, every_reader_sees_each_event_once_oldest_first) {
    EventApp t;
    t.app.add_systems(Update, listen<1>);
    t.app.add_systems(PostUpdate, listen<2>);
    t.send(1);
    t.send(2);
    t.app.update();
    t.app.update();
    EXPECT_EQ(t.heard(), (std::vector<std::string>{"1:1", "1:2", "2:1", "2:2"}));
}

TEST(Events, a_reader_that_stops_part_way_continues_on_its_next_run) {
    EventApp t;
    // Frame 1 sends 1, 2, 3; frame 2 sends 4.
    t.app.add_systems(PreUpdate, [](Local<int> frame, EventWriter<Ping> w) {
        if (++*frame == 1) {
            for (int i = 1; i <= 3; ++i) w.send(Ping{i});
        } else if (*frame == 2) {
            w.send(Ping{4});
        }
    });
    t.app.add_systems(Update, listen_two);
    t.app.update();
    EXPECT_EQ(t.heard(), (std::vector<std::string>{"1", "2"}));
    t.app.update();
    EXPECT_EQ(t.heard(), (std::vector<std::string>{"3", "4"}));
    t.app.update();
    EXPECT_TRUE(t.heard().empty());
}

TEST(Events, events_live_for_two_frames_then_are_gone) {
    // Sent in frame 1's Update: a reader in frame 2 still sees it, one that first runs in frame 3 does not.
    EventApp t;
    t.app.insert_resource(0);
    t.app.add_systems(First, [](ResMut<int> frame) { ++*frame; });
    t.app.add_systems(Update,
                      system([](EventWriter<Ping> w) { w.send(Ping{9}); }).run_if([](Res<int> f) { return *f == 1; }));
    t.app.add_systems(Update, system(listen<2>).run_if([](Res<int> f) { return *f == 2; }));
    // This listener first runs in frame 3 and has read nothing before, so its silence means that
    // the buffer has let the event go.
    t.app.add_systems(Update, system(listen<3>).run_if([](Res<int> f) { return *f == 3; }));
    for (int i = 0; i < 3; ++i) t.app.update();
    EXPECT_EQ(t.heard(), (std::vector<std::string>{"2:9"}));
}

TEST(Events, an_event_sent_after_a_long_quiet_spell_lives_its_two_frames) {
    // A buffer with no events is left out of the frame's update; one sent to it again must still go.
    EventApp t;
    t.app.insert_resource(0);
    t.app.add_systems(First, [](ResMut<int> frame) { ++*frame; });
    t.app.add_systems(Update,
                      system([](EventWriter<Ping> w) { w.send(Ping{5}); }).run_if([](Res<int> f) { return *f == 6; }));
    // Sent in frame 6, the event is there in frame 7 and gone in frame 8. Neither listener ran
    // earlier, so an old `Ping{1}` still in the buffer would show up as "7:1".
    t.app.add_systems(Update, system(listen<7>).run_if([](Res<int> f) { return *f == 7; }));
    t.app.add_systems(Update, system(listen<8>).run_if([](Res<int> f) { return *f == 8; }));
    t.send(1);
    for (int i = 0; i < 8; ++i) t.app.update();
    EXPECT_EQ(t.heard(), (std::vector<std::string>{"7:5"})) << "neither the first event nor the second outlived two frames";
}

TEST(Events, clear_marks_everything_read_and_nothing_is_deduplicated) {
    Events<Ping> events;
    EventCursor cursor;
    events.send(Ping{1});
    events.send(Ping{1});
    {
        EventReader<Ping> r(&events, &cursor);
        EXPECT_EQ(r.len(), 2u);
        r.clear();
        EXPECT_TRUE(r.is_empty());
    }
    events.send(Ping{3});
    // A new reader over the same cursor starts where the cleared one stopped, so only `Ping{3}` is
    // left for it.
    EventReader<Ping> r(&events, &cursor);
    ASSERT_NE(r.next(), nullptr);
    EXPECT_EQ(r.next(), nullptr);
}

}  // namespace
