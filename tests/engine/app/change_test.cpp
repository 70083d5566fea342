/*
 * Pins down when component and resource data count as changed. The tests run small systems for a
 * few frames, let one of them write in a particular way, and compare what a watching system
 * recorded in each frame. A system judges changes against its own previous run, so a first run
 * sees all existing data as new. Many expected lists therefore start with a positive entry, and
 * the case under test shows from the second frame on. The last test asks the same question of a
 * whole query.
 */
#include "engine/ecs/change.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/app.hpp"

namespace {

using namespace engine;

struct Value {
    int v = 0;
    // Needed by set_if_neq, which compares the old value with the new one before it writes.
    bool operator==(const Value&) const = default;
};
// Gets one entry per run of the recording system, so the position in the list tells which run saw
// what.
struct Seen {
    std::vector<int> counts;
};

void count_changed(Query<Entity, Changed<Value>> q, ResMut<Seen> seen) {
    seen->counts.push_back(static_cast<int>(q.count()));
}

// Each writer touches every Value in its own way.
void write_equal_through_mut(Query<Value> q) {
    // Reading through get does not mark; the arrow on the left gives mutable access, and that
    // alone marks the value even though nothing differs afterwards.
    for (Mut<Value> v : q) v->v = v.get().v;
}
void read_only(Query<const Value> q) {
    for (const Value& v : q) (void)v;
}
void set_if_neq_equal(Query<Value> q) {
    for (Mut<Value> v : q) v.set_if_neq(Value{v.get().v});
}
void write_bypassing(Query<Value> q) {
    // The value does change here, but the access skips the bookkeeping, so systems filtering on
    // Changed do not see it.
    for (Mut<Value> v : q) v.bypass_change_detection().v += 1;
}
void set_if_neq_different(Query<Value> q) {
    for (Mut<Value> v : q) v.set_if_neq(Value{v.get().v + 1});
}

TEST(ChangeDetection, what_counts_as_a_change) {
    struct Case {
        const char* name;
        // A case fills in either the writer or the reader and leaves the other null; only the one
        // given is registered.
        void (*writer)(Query<Value>);
        void (*reader)(Query<const Value>);
        int changed_in_second_frame;
    };
    const Case cases[] = {
        {"equal write through mutable access marks", write_equal_through_mut, nullptr, 3},
        {"const access never marks", nullptr, read_only, 0},
        {"set_if_neq with an equal value does not mark", set_if_neq_equal, nullptr, 0},
        {"set_if_neq with a new value marks", set_if_neq_different, nullptr, 3},
        {"a write that bypasses change detection does not mark", write_bypassing, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.init_resource<Seen>();
        // Three entities, so a count of 3 means that each one was marked and 0 that none was.
        for (int i = 0; i < 3; ++i) app.world().spawn(Value{i});
        // The writer runs only from the second frame on.
        app.insert_resource(0);
        // Raises the counter at the start of each frame: it reads 1 throughout the first frame and
        // 2 throughout the second.
        app.add_systems(First, [](ResMut<int> frame) { ++*frame; });
        auto from_frame_two = [](Res<int> f) { return *f >= 2; };
        if (c.writer) app.add_systems(Update, system(c.writer).run_if(from_frame_two));
        if (c.reader) app.add_systems(Update, system(c.reader).run_if(from_frame_two));
        // Counting in PostUpdate comes after the writer in Update, so a write is seen in the frame
        // in which it happens.
        app.add_systems(PostUpdate, count_changed);
        app.update();
        app.update();
        EXPECT_EQ(app.world().resource<Seen>()->counts, (std::vector<int>{3, c.changed_in_second_frame}))
            << "the first run sees everything as changed";
    }
}

TEST(ChangeDetection, each_system_instance_keeps_its_own_last_run) {
    App app;
    app.init_resource<Seen>();
    Entity e = app.world().spawn(Value{1});
    app.insert_resource(0);
    app.add_systems(First, [](ResMut<int> frame) { ++*frame; });
    // Two instances of one function: the second runs only in frame 3, so it still sees frame 2's write.
    app.add_systems(Update, count_changed, system(count_changed).run_if([](Res<int> f) { return *f == 3; }));
    app.update();                          // first instance: 1
    app.world().get_mut<Value>(e)->v = 2;  // a change between frames 1 and 2
    app.update();                          // first instance: 1
    app.update();                          // first instance: 0; second instance, first run: 1
    EXPECT_EQ(app.world().resource<Seen>()->counts, (std::vector<int>{1, 1, 0, 1}));
}

struct Flag {
    bool early = false;
};
void returns_early_when_flagged(Query<Entity, Changed<Value>> q, Res<Flag> flag, ResMut<Seen> seen) {
    // Returns before the query is touched, so the missed change is not recorded anywhere.
    if (flag->early) return;
    seen->counts.push_back(static_cast<int>(q.count()));
}

TEST(ChangeDetection, the_tick_advances_even_when_a_system_returns_early) {
    App app;
    app.init_resource<Seen>();
    app.insert_resource(Flag{true});
    app.world().spawn(Value{1});
    app.add_systems(Update, returns_early_when_flagged);
    app.update();  // would have seen the new entity, but returned early
    app.world().resource_mut<Flag>()->early = false;
    app.update();
    // The list holds the second frame alone. Its 0 shows that the early return used up the change:
    // the system counted as run even though it never looked at the query.
    EXPECT_EQ(app.world().resource<Seen>()->counts, (std::vector<int>{0}));
}

void watch_resource(std::optional<Res<Value>> value, ResMut<Seen> seen) {
    // Encodes three states: -1 for no resource, 1 for changed and 0 for unchanged. Absence is
    // tested first because an empty optional must not be dereferenced.
    seen->counts.push_back(!value ? -1 : value->is_changed() ? 1 : 0);
}

TEST(ChangeDetection, an_added_resource_counts_as_changed_and_res_mut_marks) {
    App app;
    app.init_resource<Seen>();
    app.add_systems(Update, watch_resource);
    app.update();  // absent
    app.insert_resource(Value{1});
    app.update();  // added: changed
    app.update();  // untouched
    // Added between frames and run in PreUpdate, ahead of the watcher in Update, so its effect
    // would show in the same frame.
    app.add_systems(PreUpdate, [](ResMut<Value> v) { v.set_if_neq(Value{1}); });
    app.update();  // equal value through set_if_neq
    // The earlier writer stays registered and still does not mark. The 1 in the last frame
    // therefore comes from this assignment, which stores an equal value through mutable access.
    app.add_systems(PreUpdate, [](ResMut<Value> v) { v->v = 1; });
    app.update();  // mutable access marks
    EXPECT_EQ(app.world().resource<Seen>()->counts, (std::vector<int>{-1, 1, 0, 0, 1}));
}

void count_added(Query<Entity, Added<Value>> q, ResMut<Seen> seen) {
    seen->counts.push_back(static_cast<int>(q.count()));
}

TEST(ChangeDetection, added_sees_components_inserted_since_the_last_run_including_by_commands) {
    App app;
    app.init_resource<Seen>();
    app.world().spawn(Value{1});
    app.insert_resource(0);
    app.add_systems(First, [](ResMut<int> frame) { ++*frame; });
    // Spawns through a command in frame 2 only. The new entity exists after Update has finished,
    // so count_added finds it in frame 3.
    app.add_systems(Update, system([](Commands c) { c.spawn(Value{2}); }).run_if([](Res<int> f) { return *f == 2; }),
                    count_added);
    app.update();
    app.update();  // the spawn is applied at the end of Update, after count_added ran
    app.update();
    app.update();
    // Frame by frame: the entity spawned by the test, nothing yet, the one spawned by command, and
    // nothing again.
    EXPECT_EQ(app.world().resource<Seen>()->counts, (std::vector<int>{1, 0, 1, 0}));
}

}  // namespace

namespace {

struct Other {
    int v = 0;
};
// Carries no data; its presence alone takes an entity out of the watching query.
struct Marker {};
struct Watched {
    std::vector<bool> changed;  // what the watching system's query said, frame by frame
};

// The watching system: its query reads Value, needs Marker absent and Other optionally.
void watch_values(Query<const Value, Optional<const Other>, Without<Marker>> q, ResMut<Watched> watched) {
    // Asks about the storages behind the query and not about single entities, so adding or
    // removing a term counts as well as writing a value.
    watched->changed.push_back(q.changed());
}

TEST(ChangeDetection, a_query_says_changed_when_a_storage_it_reads_was_written_added_or_removed_since_the_last_run) {
    struct Case {
        const char* name;
        // Receives entity a, which matches the query, and entity b, which is kept out of it by its
        // Marker.
        void (*act)(World&, Entity, Entity);
        bool changed;
    };
    const Case cases[] = {
        {"nothing happened", [](World&, Entity, Entity) {}, false},
        {"a value read was written", [](World& w, Entity a, Entity) { w.get_mut<Value>(a)->v = 5; }, true},
        {"a value read was only looked at", [](World& w, Entity a, Entity) { (void)w.get<Value>(a); }, false},
        {"an optional term was added", [](World& w, Entity a, Entity) { w.insert(a, Other{1}); }, true},
        {"a term that must be absent was added", [](World& w, Entity a, Entity) { w.insert(a, Marker{}); }, true},
        {"a term that must be absent was removed", [](World& w, Entity, Entity b) { (void)w.remove<Marker>(b); },
         true},
        {"a value read was removed", [](World& w, Entity a, Entity) { (void)w.remove<Value>(a); }, true},
        {"an entity read was despawned", [](World& w, Entity a, Entity) { w.despawn(a); }, true},
        {"a new entity was spawned", [](World& w, Entity, Entity) { w.spawn(Value{9}); }, true},
        {"a storage the query does not read was written",
         [](World& w, Entity, Entity) { w.spawn(std::string("unrelated")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.init_resource<Watched>();
        const Entity a = app.world().spawn(Value{1});
        // Starts outside the query. Removing the Marker lets it in, which has to be reported
        // although its Value was not written.
        const Entity b = app.world().spawn(Value{2}, Marker{});
        app.add_systems(Update, watch_values);
        app.update();  // the first run sees everything as new
        app.update();  // nothing happened since the first
        // Acts directly on the world between two frames, so the third run is the first that can
        // notice it.
        c.act(app.world(), a, b);
        app.update();
        app.update();  // and nothing since the third
        // The false on either side of the tested entry matters: the second run proves that the
        // start was quiet, and the fourth that a change is reported once and not again.
        const std::vector<bool> expected{true, false, c.changed, false};
        EXPECT_EQ(app.world().resource<Watched>()->changed, expected);
    }
}

}  // namespace
