// One frame of an app with 200 systems over 5,000 entities, and spawning and despawning a 300-node
// tree through commands.
#include <benchmark/benchmark.h>

#include "engine/app/app.hpp"

namespace {

using namespace engine;

struct Position {
    float x = 0, y = 0;
    bool operator==(const Position&) const = default;
};
struct Velocity {
    float x = 1, y = 0;
};
struct Interaction {
    int state = 0;
    bool operator==(const Interaction&) const = default;
};
template <int N>
struct Marker {};
struct Hidden {};
struct Score {
    int value = 0;
};

// 5,000 entities: every one has a Position; 1,000 move; 250 are interactive widgets, spread over
// ten marker kinds (25 each); 500 are hidden.
void populate(World& world) {
    for (int i = 0; i < 5000; ++i) {
        Entity e = world.spawn(Position{float(i), 0});
        if (i % 5 == 0) world.insert(e, Velocity{});
        if (i % 20 == 0) world.insert(e, Interaction{});
        if (i % 10 == 3) world.insert(e, Hidden{});
        switch ((i / 20) % 10) {
            case 0:
                if (i % 20 == 0) world.insert(e, Marker<0>{});
                break;
            case 1:
                if (i % 20 == 0) world.insert(e, Marker<1>{});
                break;
            case 2:
                if (i % 20 == 0) world.insert(e, Marker<2>{});
                break;
            case 3:
                if (i % 20 == 0) world.insert(e, Marker<3>{});
                break;
            case 4:
                if (i % 20 == 0) world.insert(e, Marker<4>{});
                break;
            case 5:
                if (i % 20 == 0) world.insert(e, Marker<5>{});
                break;
            case 6:
                if (i % 20 == 0) world.insert(e, Marker<6>{});
                break;
            case 7:
                if (i % 20 == 0) world.insert(e, Marker<7>{});
                break;
            case 8:
                if (i % 20 == 0) world.insert(e, Marker<8>{});
                break;
            default:
                if (i % 20 == 0) world.insert(e, Marker<9>{});
                break;
        }
    }
}

// Reacts to presses of one kind of widget (nothing changes in a steady frame: the Changed filter
// lets the query skip the storage).
template <int K>
void on_press(Query<const Interaction, With<Marker<K % 10>>, Changed<Interaction>> presses, ResMut<Score> score) {
    for (const Interaction& i : presses) score->value += i.state;
}
// Keeps the widgets of one kind up to date, writing only real changes.
template <int K>
void refresh_widgets(Query<Interaction, With<Marker<K % 10>>, Without<Hidden>> widgets) {
    for (Mut<Interaction> i : widgets) i.set_if_neq(Interaction{0});
}
// Looks at one kind of widget with optional data.
template <int K>
void inspect(Query<Entity, const Position, Optional<const Velocity>, With<Marker<K % 10>>> q, Res<Score> score) {
    float sum = 0;
    for (auto [e, p, v] : q) sum += p.x + (v ? v->x : 0) + float(score->value) + float(e.index() & 1);
    benchmark::DoNotOptimize(sum);
}
// Resource-only systems.
template <int K>
void tally(ResMut<Score> score, Res<Time> time) {
    if (time->delta_secs() < 0) score->value += K;
}
// The two full scans of a frame: movement and visibility.
void movement(Query<Position, const Velocity> q) {
    for (auto [p, v] : q) {
        auto& pos = *p;
        pos.x += v.x;
    }
}
void count_visible(Query<Entity, With<Position>, Without<Hidden>> q, ResMut<Score> score) {
    score->value = static_cast<int>(q.count()) & 1;
}

template <int... K>
void add_group(App& app, std::integer_sequence<int, K...>) {
    app.add_systems(Update, on_press<K>...);
    app.add_systems(Update, refresh_widgets<K>...);
    app.add_systems(PostUpdate, inspect<K>...);
    app.add_systems(PreUpdate, tally<K>...);
}

void BM_frame_200_systems_5000_entities(benchmark::State& state) {
    App app;
    app.add_plugins(default_plugins());
    app.init_resource<Score>();
    populate(app.world());
    // 4 kinds x 49 + 2 full scans + 2 more = 200 systems.
    add_group(app, std::make_integer_sequence<int, 49>{});
    app.add_systems(Update, movement, system(count_visible).after(movement));
    app.add_systems(PostUpdate, tally<100>, tally<101>);
    app.update();
    for (auto _ : state) app.update();
    state.counters["systems"] = 200;
}
BENCHMARK(BM_frame_200_systems_5000_entities)->Unit(benchmark::kMicrosecond);

// The same frame without the two full scans: the cost of the scheduler and of filtered queries.
void BM_frame_198_filtered_systems_5000_entities(benchmark::State& state) {
    App app;
    app.add_plugins(default_plugins());
    app.init_resource<Score>();
    populate(app.world());
    add_group(app, std::make_integer_sequence<int, 49>{});
    app.add_systems(PostUpdate, tally<100>, tally<101>);
    app.update();
    for (auto _ : state) app.update();
}
BENCHMARK(BM_frame_198_filtered_systems_5000_entities)->Unit(benchmark::kMicrosecond);

struct Node {
    int depth = 0;
};

void spawn_tree(ChildBuilder& b, int depth, int& budget) {
    for (int i = 0; i < 3 && budget > 0; ++i) {
        --budget;
        auto child = b.spawn(Node{depth});
        if (depth < 5) child.with_children([&](ChildBuilder& g) { spawn_tree(g, depth + 1, budget); });
    }
}

void BM_spawn_and_despawn_300_node_tree(benchmark::State& state) {
    World world;
    CommandQueue queue;
    for (auto _ : state) {
        Commands commands(&world, &queue);
        int budget = 299;
        Entity root = commands.spawn(Node{0}).with_children([&](ChildBuilder& b) { spawn_tree(b, 1, budget); }).id();
        queue.apply(world);
        if (world.entity_count() != 300) state.SkipWithError("tree is not 300 nodes");
        commands.entity(root).despawn();
        queue.apply(world);
    }
}
BENCHMARK(BM_spawn_and_despawn_300_node_tree)->Unit(benchmark::kMicrosecond);

}  // namespace
