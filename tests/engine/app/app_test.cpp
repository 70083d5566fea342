/*
 * Checks the application object: how plug-ins are built, in which order a frame runs its
 * schedules, how the loop ends and which parameters a system can take. Most tests record steps in
 * a shared Trace resource and compare the whole list, so a step that is missing, repeated or out
 * of place fails alike. Registration comes first, then single frames through update or a full loop
 * through run. Adding plug-ins has to be finished before the first update.
 */
#include "engine/app/app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log/log.hpp"
#include "tests/engine/app/recording.hpp"

namespace {

using namespace engine;
using engine::testing::step;
using engine::testing::Trace;

// Leaves its label in the trace when built. The init_resource call keeps a Trace that is already
// there, so several plug-ins can write to one list in any order of adding.
struct NamedPlugin : Plugin {
    std::string label;
    explicit NamedPlugin(std::string l) : label(std::move(l)) {}
    void build(App& app) override { app.world().init_resource<Trace>().push("build " + label); }
};
// Adds another plug-in in the middle of its own build, so the trace shows whether the inner build
// runs at once or is put off until the outer one has ended.
struct OuterPlugin : Plugin {
    void build(App& app) override {
        app.world().init_resource<Trace>().push("outer begins");
        app.add_plugin(NamedPlugin("inner"));
        // Fetches the trace again after the nested add and does not hold a reference across it,
        // since the inner plug-in works on the world too.
        app.world().resource_mut<Trace>()->push("outer ends");
    }
};
struct FirstPlugin : Plugin {
    void build(App& app) override { app.world().init_resource<Trace>().push("build first"); }
};
// The value shows up in the trace, which lets the group test tell a configured instance from the
// default one.
struct OtherPlugin : Plugin {
    int value = 1;
    void build(App& app) override { app.world().init_resource<Trace>().push("other " + std::to_string(value)); }
};

std::vector<std::string> items(App& app) { return app.world().resource<Trace>()->items; }

TEST(Plugins, build_runs_when_added_so_add_order_is_registration_order) {
    App app;
    app.add_plugin(OuterPlugin());
    app.add_plugin(OtherPlugin());
    EXPECT_EQ(items(app), (std::vector<std::string>{"outer begins", "build inner", "outer ends", "other 1"}));
    EXPECT_TRUE(app.has_plugin<NamedPlugin>());
}

// Each statement runs in a child process that has to die, so the abort does not end the test
// program. The pattern leaves room before OtherPlugin for the namespace in front of the type name.
TEST(PluginsDeathTest, adding_a_plug_in_twice_or_after_start_is_fatal) {
    EXPECT_DEATH(
        {
            App app;
            app.add_plugin(OtherPlugin());
            app.add_plugin(OtherPlugin());
        },
        "plug-in .*OtherPlugin was already added");
    EXPECT_DEATH(
        {
            App app;
            app.update();
            app.add_plugin(OtherPlugin());
        },
        "plug-in .*OtherPlugin added after the application started");
}

TEST(Plugins, group_members_can_be_replaced_in_place_or_disabled) {
    // Builds a fresh group per case, because set and disable consume the group they are called on.
    auto group = [] { return PluginGroup().add(FirstPlugin()).add(OtherPlugin()).add(OuterPlugin()); };
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        PluginGroup (*change)(PluginGroup);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"as built",
         [](PluginGroup g) { return g; },
         {"build first", "other 1", "outer begins", "build inner", "outer ends"}},
        {"configured member keeps its place",
         [](PluginGroup g) {
             OtherPlugin p;
             p.value = 7;
             return std::move(g).set(std::move(p));
         },
         {"build first", "other 7", "outer begins", "build inner", "outer ends"}},
        {"disabled member is skipped",
         [](PluginGroup g) { return std::move(g).disable<OtherPlugin>(); },
         {"build first", "outer begins", "build inner", "outer ends"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.add_plugins(c.change(group()));
        EXPECT_EQ(items(app), c.expected);
    }
}

// The systems are registered in the reverse of the expected order, so the result can only come
// from the schedules. Step 0 belongs to Startup and appears once, although two frames run.
TEST(AppLoop, frame_runs_first_pre_update_update_post_update_then_render_hooks) {
    App app;
    app.init_resource<Trace>();
    app.add_systems(PostUpdate, step<4>);
    app.add_systems(Update, step<3>);
    app.add_systems(PreUpdate, step<2>);
    app.add_systems(First, step<1>);
    app.add_systems(Startup, step<0>);
    app.add_render_hook([](World& w) { w.resource_mut<Trace>()->push("render"); });
    app.update();
    app.update();
    EXPECT_EQ(items(app), (std::vector<std::string>{"0", "1", "2", "3", "4", "render", "1", "2", "3", "4", "render"}));
}

void exit_with(EventWriter<AppExit> exit, Res<int> code) {
    exit.send(*code == 0 ? AppExit::success() : AppExit::error(*code));
}

TEST(AppLoop, app_exit_ends_the_loop_after_the_current_frame) {
    App app;
    app.init_resource<Trace>();
    app.insert_resource(0);
    // The condition sees two entries only in the third frame: the list holds 0, then 1, then 2
    // items when Update runs. The exit is sent there, and PostUpdate still adds the third 9.
    app.add_systems(Update, system(exit_with).run_if([](Res<Trace> t) { return t->items.size() >= 2; }));
    app.add_systems(PostUpdate, step<9>);
    AppExit result = app.run();
    EXPECT_TRUE(result.is_success());
    EXPECT_EQ(items(app), (std::vector<std::string>{"9", "9", "9"})) << "the exit frame still runs PostUpdate";
}

// Success is sent first and must not hide the errors. Of the two errors the earlier one wins, so
// the result is 3 and not 4.
TEST(AppLoop, an_error_exit_wins_over_a_success_sent_in_the_same_frame) {
    App app;
    app.add_systems(
        Update, [](EventWriter<AppExit> e) { e.send(AppExit::success()); },
        [](EventWriter<AppExit> e) { e.send(AppExit::error(3)); },
        [](EventWriter<AppExit> e) { e.send(AppExit::error(4)); });
    EXPECT_EQ(app.run(), AppExit::error(3));
    // A code of 0 would tell the shell that all went well, so an error built with 0 is turned into
    // 1.
    EXPECT_EQ(AppExit::error(0).code(), 1) << "an error never reads as success";
}

TEST(AppLoop, a_runner_takes_over_the_loop) {
    App app;
    app.init_resource<Trace>();
    app.add_systems(Update, step<1>);
    // The runner decides how many frames there are and what run returns: three updates give three
    // trace entries, and its own error 2 comes back.
    app.set_runner([](App& a) {
        for (int i = 0; i < 3; ++i) a.update();
        return AppExit::error(2);
    });
    EXPECT_EQ(app.run().code(), 2);
    EXPECT_EQ(items(app).size(), 3u);
}

// Deliberately not inserted at first, so the system that asks for it cannot get its parameters.
struct Missing {};
void needs_missing(Res<Missing>, ResMut<Trace> t) { t->push("ran"); }

TEST(AppLoop, a_system_whose_resource_is_missing_is_skipped_and_logged_once) {
    App app;
    app.init_resource<Trace>();
    app.add_systems(Update, system(needs_missing).named("needs_missing"));
    log::Capture capture;
    app.update();
    app.update();
    EXPECT_TRUE(items(app).empty());
    // Two frames skipped the system, yet there must be one line; otherwise a missing resource
    // would fill the log at frame rate.
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, log::Level::error);
    EXPECT_NE(lines[0].text.find("system needs_missing skipped: resource"), std::string::npos) << lines[0].text;
    // Being skipped is not permanent. The parameters are looked up again in the next frame and the
    // system then runs.
    app.insert_resource(Missing{});
    app.update();
    EXPECT_EQ(items(app), (std::vector<std::string>{"ran"}));
}

TEST(AppLoop, locals_belong_to_one_system_instance) {
    App app;
    app.init_resource<Trace>();
    auto counter = [](Local<int> n, ResMut<Trace> t) { t->push(std::to_string(++*n)); };
    // The same lambda is registered twice. With one counter per registration the frames give 1, 1
    // and then 2, 2; a shared counter would give 1, 2, 3, 4.
    app.add_systems(Update, counter, counter);
    app.update();
    app.update();
    EXPECT_EQ(items(app), (std::vector<std::string>{"1", "1", "2", "2"}));
}

struct Handle {
    int uses = 0;
};

TEST(AppLoop, main_thread_only_resources_reach_systems_on_the_main_thread) {
    App app;
    app.insert_non_send_resource(Handle{});
    app.add_systems(Update, [](NonSendMut<Handle> h) { ++h->uses; });
    // Copies the count into an ordinary int resource through a command, which has been applied by
    // the time update returns.
    app.add_systems(PostUpdate, [](NonSend<Handle> h, Commands c) { c.insert_resource(h->uses); });
    app.update();
    EXPECT_EQ(*app.world().resource<int>(), 1);
}

TEST(AppLoop, exclusive_systems_get_the_world) {
    App app;
    app.add_systems(Update, [](World& w) { w.insert_resource(42); });
    app.update();
    EXPECT_EQ(*app.world().resource<int>(), 42);
}

}  // namespace
