/*
 * Builds small apps whose systems append a label to the Trace resource, runs a frame and compares
 * the recorded order. This covers ordering constraints, shuffling by seed, shared conditions and
 * cycles. run_once() does the common part: it creates Trace, updates and returns the items. Each
 * test builds its own apps, so no order or counter carries over to another.
 */
#include "engine/app/schedule.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "tests/engine/app/recording.hpp"

namespace {

using namespace engine;
using engine::testing::step;
using engine::testing::Trace;

enum class Phase { Input, Output };

// Trace is created before the update because the step systems take it as ResMut.
std::vector<std::string> run_once(App& app) {
    app.world().init_resource<Trace>();
    app.update();
    return app.world().resource<Trace>()->items;
}

TEST(Schedule, order_is_registration_order_refined_by_constraints) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        void (*setup)(App&);
        V expected;
    };
    // Of the systems whose constraints are met, the earliest registered goes first. In the "after"
    // row step 1 has to wait for 3, so 2 and 3 run ahead of it and the result is 2, 3, 1.
    const Case cases[] = {
        {"registration order", [](App& a) { a.add_systems(Update, step<1>, step<2>, step<3>); }, V{"1", "2", "3"}},
        {"after", [](App& a) { a.add_systems(Update, system(step<1>).after(step<3>), step<2>, step<3>); },
         V{"2", "3", "1"}},
        {"before", [](App& a) { a.add_systems(Update, step<1>, step<2>, system(step<3>).before(step<1>)); },
         V{"2", "3", "1"}},
        {"chain", [](App& a) { a.add_systems(Update, step<4>, chain(step<3>, step<2>, step<1>)); },
         V{"4", "3", "2", "1"}},
        {"sets ordered by configure_sets",
         [](App& a) {
             a.add_systems(Update, systems(step<1>, step<2>).in_set(Phase::Output),
                           system(step<3>).in_set(Phase::Input));
             // Configured after the systems joined the sets, and it still has to order them.
             a.configure_sets(Update, set(Phase::Output).after(Phase::Input));
         },
         V{"3", "1", "2"}},
        {"a group ordered after a system",
         [](App& a) { a.add_systems(Update, systems(step<1>, step<2>).after(step<3>), step<3>); }, V{"3", "1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        c.setup(app);
        EXPECT_EQ(run_once(app), c.expected);
    }
}

TEST(Schedule, a_shuffle_seed_reorders_unordered_systems_but_keeps_constraints) {
    std::set<std::vector<std::string>> orders;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        App app;
        app.set_executor_options(ExecutorOptions{seed});
        app.add_systems(Update, step<1>, step<2>, step<3>, step<4>, chain(step<5>, step<6>));
        auto order = run_once(app);
        // Gives an index into order; a missing label gives the size of order.
        auto pos = [&](const char* s) { return std::find(order.begin(), order.end(), s) - order.begin(); };
        EXPECT_LT(pos("5"), pos("6")) << "seed " << seed;
        orders.insert(order);

        // Built anew with the same systems, so that the order has to follow from the seed and not
        // from a kept schedule.
        App same;
        same.set_executor_options(ExecutorOptions{seed});
        same.add_systems(Update, step<1>, step<2>, step<3>, step<4>, chain(step<5>, step<6>));
        EXPECT_EQ(run_once(same), order) << "a seed always gives the same order";
    }
    EXPECT_GT(orders.size(), 1u);
}

struct Counter {
    int evaluations = 0;
    bool allow = true;
};

bool counted_condition(ResMut<Counter> c) {
    ++c->evaluations;
    return c->allow;
}

TEST(Schedule, a_group_condition_is_evaluated_once_per_frame_for_the_whole_group) {
    App app;
    app.init_resource<Counter>();
    // The condition belongs to the group, so a frame adds one evaluation, not three. Step 4 is
    // outside the group and runs whatever the condition says.
    app.add_systems(Update, systems(step<1>, step<2>, step<3>).run_if(counted_condition), step<4>);
    EXPECT_EQ(run_once(app), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(app.world().resource<Counter>()->evaluations, 1);

    app.world().resource_mut<Counter>()->allow = false;
    app.world().resource_mut<Trace>()->items.clear();
    app.update();
    EXPECT_EQ(app.world().resource<Trace>()->items, (std::vector<std::string>{"4"}));
    EXPECT_EQ(app.world().resource<Counter>()->evaluations, 2);
}

TEST(Schedule, set_conditions_gate_every_member) {
    App app;
    app.insert_resource(false);
    app.add_systems(Update, system(step<1>).in_set(Phase::Input), system(step<2>).in_set(Phase::Input), step<3>);
    app.configure_sets(Update, set(Phase::Input).run_if([](Res<bool> on) { return *on; }));
    EXPECT_EQ(run_once(app), (std::vector<std::string>{"3"}));
}

TEST(Schedule, two_instances_of_one_function_both_run) {
    App app;
    app.add_systems(Update, step<1>, step<1>);
    EXPECT_EQ(run_once(app), (std::vector<std::string>{"1", "1"}));
}

TEST(ScheduleDeathTest, an_ordering_cycle_is_fatal) {
    App app;
    // Registered so that a lacking Trace cannot be what ends the process. The cycle has to be
    // found by update(), since add_systems() is called outside the death check.
    app.init_resource<Trace>();
    app.add_systems(Update, system(step<1>).after(step<2>), system(step<2>).after(step<1>));
    EXPECT_DEATH(app.update(), "cycle");
}

}  // namespace
