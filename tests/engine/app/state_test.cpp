/*
 * Drives an app with a parent state, Mode, and a sub-state, Panel, that exists while Mode is
 * Running, and checks which transitions happen and in what order their systems run. Requests go
 * into the NextState resources and take effect in the next update, ahead of the Update systems.
 * Harness wraps this: request() fills the slots, frame() updates and returns the Panel
 * transitions, trace() hands over the logged lines. Entering Loading takes a first frame(), so the
 * harness tests run one before they make requests.
 */
#include "engine/app/state.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/app/app.hpp"

namespace {

using namespace engine;

enum class Mode : std::uint8_t { Loading, Running, Other };
enum class Panel : std::uint8_t { A, B, C };

const char* name(Mode m) {
    switch (m) {
        case Mode::Loading: return "Loading";
        case Mode::Running: return "Running";
        case Mode::Other: return "Other";
    }
    return "?";
}
const char* name(Panel p) {
    switch (p) {
        case Panel::A: return "A";
        case Panel::B: return "B";
        case Panel::C: return "C";
    }
    return "?";
}

struct Trace {
    std::vector<std::string> items;
};

template <auto V>
void on_enter(ResMut<Trace> t) {
    t->items.push_back(std::string("enter ") + name(V));
}
template <auto V>
void on_exit(ResMut<Trace> t) {
    t->items.push_back(std::string("exit ") + name(V));
}

using Record = std::pair<std::optional<Panel>, std::optional<Panel>>;

// Logs entries for all six values, but exits for Loading, Running, A and B alone: leaving Other or
// C adds no line to the trace.
struct Harness {
    App app;
    // Kept across frames, so that frame() returns the transitions not yet read by an earlier call.
    EventCursor cursor;

    Harness() {
        app.add_plugin(StateSupportPlugin());
        app.init_resource<Trace>();
        app.init_state<Mode>(Mode::Loading).add_sub_state<Panel>(Mode::Running);
        app.add_systems(OnEnter(Mode::Loading), on_enter<Mode::Loading>);
        app.add_systems(OnEnter(Mode::Running), on_enter<Mode::Running>);
        app.add_systems(OnEnter(Mode::Other), on_enter<Mode::Other>);
        app.add_systems(OnExit(Mode::Loading), on_exit<Mode::Loading>);
        app.add_systems(OnExit(Mode::Running), on_exit<Mode::Running>);
        app.add_systems(OnEnter(Panel::A), on_enter<Panel::A>);
        app.add_systems(OnEnter(Panel::B), on_enter<Panel::B>);
        app.add_systems(OnEnter(Panel::C), on_enter<Panel::C>);
        app.add_systems(OnExit(Panel::A), on_exit<Panel::A>);
        app.add_systems(OnExit(Panel::B), on_exit<Panel::B>);
        app.add_systems(Update, [](ResMut<Trace> t) { t->items.push_back("update"); });
    }
    void request(std::optional<Mode> mode, std::optional<Panel> panel) {
        if (mode) app.world().resource_mut<NextState<Mode>>()->set(*mode);
        if (panel) app.world().resource_mut<NextState<Panel>>()->set(*panel);
    }
    std::vector<Record> frame() {
        app.update();
        std::vector<Record> out;
        EventReader<StateTransitionEvent<Panel>> r(app.world().resource<Events<StateTransitionEvent<Panel>>>(),
                                                   &cursor);
        while (auto* e = r.next()) out.emplace_back(e->exited, e->entered);
        return out;
    }
    // The State resource of a sub-state is missing while its parent is elsewhere; that shows as a
    // null pointer here and becomes nullopt.
    std::optional<Panel> panel() {
        auto* s = app.world().resource<State<Panel>>();
        return s ? std::optional<Panel>(s->get()) : std::nullopt;
    }
    std::vector<std::string> trace() {
        // Copied before the clear, so the caller gets the lines logged since the previous call.
        auto items = app.world().resource<Trace>()->items;
        app.world().resource_mut<Trace>()->items.clear();
        return items;
    }
};

// Combines parent changed or not, request or not, and sub-state present or not. Asking the parent
// for the value it already has counts as a change: Running to Running with Panel at A records A to
// A, or A to C if C is requested too. A panel request is dropped when the parent ends up outside
// Running.
TEST(SubState, transition_table) {
    using P = std::optional<Panel>;
    struct Case {
        const char* row;
        Mode start;
        std::optional<Mode> request_mode;
        std::optional<Panel> request_panel;
        std::vector<Record> records;
        P panel_after;
    };
    const P none;
    const Case cases[] = {
        {"parent unchanged, no request", Mode::Running, {}, {}, {}, Panel::A},
        {"parent unchanged, request, absent: discarded", Mode::Loading, {}, Panel::B, {}, none},
        {"parent unchanged, request, exists", Mode::Running, {}, Panel::B, {{Panel::A, Panel::B}}, Panel::B},
        {"parent changed, absent, parent elsewhere", Mode::Loading, Mode::Other, Panel::B, {}, none},
        {"parent changed, exists, parent elsewhere: removed",
         Mode::Running,
         Mode::Other,
         Panel::B,
         {{Panel::A, none}},
         none},
        {"parent changed, no request, absent, parent is source: created",
         Mode::Loading,
         Mode::Running,
         {},
         {{none, Panel::A}},
         Panel::A},
        {"parent changed, request, absent, parent is source: created as requested",
         Mode::Loading,
         Mode::Running,
         Panel::B,
         {{none, Panel::B}},
         Panel::B},
        {"parent changed, no request, exists, parent is source: kept",
         Mode::Running,
         Mode::Running,
         {},
         {{Panel::A, Panel::A}},
         Panel::A},
        {"parent changed, request, exists, parent is source",
         Mode::Running,
         Mode::Running,
         Panel::C,
         {{Panel::A, Panel::C}},
         Panel::C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Harness h;
        h.frame();
        // Reaching Running takes a second frame, which creates the panel at A. That frame() reads
        // the record of it, so it does not show up in the result compared below.
        if (c.start == Mode::Running) {
            h.request(Mode::Running, {});
            h.frame();
            ASSERT_EQ(h.panel(), P(Panel::A));
        }
        h.request(c.request_mode, c.request_panel);
        EXPECT_EQ(h.frame(), c.records);
        EXPECT_EQ(h.panel(), c.panel_after);
        EXPECT_FALSE(h.app.world().resource<NextState<Panel>>()->pending().has_value()) << "the step empties the slot";
    }
}

// C is requested under Loading and dropped in that frame. If it stayed in the slot, entering
// Running would create the panel at C instead of the default A.
TEST(SubState, a_discarded_request_does_not_come_back_when_the_sub_state_appears) {
    Harness h;
    h.frame();
    h.request({}, Panel::C);
    h.frame();
    h.request(Mode::Running, {});
    h.frame();
    EXPECT_EQ(h.panel(), std::optional<Panel>(Panel::A));
}

// startup() enters Loading and runs the Startup systems with no panel yet; the request for Running
// made on entry waits for the first update(). There Mode is entered before Panel, with the queued
// spawn applied in between, so the entry system of A counts 1.
TEST(States, boot_order_enters_initial_state_before_startup_and_the_sub_state_after_its_parent) {
    App app;
    app.add_plugin(StateSupportPlugin());
    app.init_resource<Trace>();
    app.init_state<Mode>(Mode::Loading).add_sub_state<Panel>(Mode::Running);
    struct Built {};
    app.add_systems(OnEnter(Mode::Loading), [](ResMut<Trace> t, ResMut<NextState<Mode>> next) {
        t->items.push_back("enter Loading");
        next->set(Mode::Running);
    });
    app.add_systems(Startup, [](ResMut<Trace> t, std::optional<Res<State<Panel>>> panel) {
        t->items.push_back(panel ? "startup with panel" : "startup");
    });
    app.add_systems(OnEnter(Mode::Running), [](ResMut<Trace> t, Commands c) {
        t->items.push_back("enter Running");
        c.spawn(Built{});
    });
    // The sub-state's entry systems see the entities its parent's entry systems just spawned.
    app.add_systems(OnEnter(Panel::A), [](ResMut<Trace> t, Query<Entity, With<Built>> built) {
        t->items.push_back("enter A sees " + std::to_string(built.count()));
    });
    app.add_systems(Update, [](ResMut<Trace> t) { t->items.push_back("update"); });

    app.startup();
    EXPECT_EQ(app.world().resource<Trace>()->items, (std::vector<std::string>{"enter Loading", "startup"}));
    app.update();
    EXPECT_EQ(app.world().resource<Trace>()->items,
              (std::vector<std::string>{"enter Loading", "startup", "enter Running", "enter A sees 1", "update"}));
}

// Panel depends on Mode, so it is left first and entered last. The system for Running to Other
// stays silent when Loading goes to Running.
TEST(States, exits_run_leaf_to_root_then_transition_systems_then_entries_root_to_leaf) {
    Harness h;
    h.app.add_systems(OnTransition(Mode::Running, Mode::Other),
                      [](ResMut<Trace> t) { t->items.push_back("Running to Other"); });
    h.frame();
    h.request(Mode::Running, {});
    h.frame();
    EXPECT_EQ(h.trace(), (std::vector<std::string>{"enter Loading", "update", "exit Loading", "enter Running",
                                                   "enter A", "update"}));
    h.request(Mode::Other, {});
    h.frame();
    EXPECT_EQ(h.trace(),
              (std::vector<std::string>{"exit A", "exit Running", "Running to Other", "enter Other", "update"}));
}

// The transition is still recorded as A to A, so readers of the event can see it, while the entry
// and exit systems of both states are skipped.
TEST(States, an_identity_request_runs_no_exit_or_entry_systems) {
    Harness h;
    h.frame();
    h.request(Mode::Running, {});
    h.frame();
    h.trace();
    h.request(Mode::Running, Panel::A);
    auto records = h.frame();
    EXPECT_EQ(records, (std::vector<Record>{{Panel::A, Panel::A}}));
    EXPECT_EQ(h.trace(), (std::vector<std::string>{"update"}));
}

void request_b(ResMut<NextState<Panel>> next) { next->set(Panel::B); }
void request_c(ResMut<NextState<Panel>> next) { next->set(Panel::C); }

TEST(States, the_last_request_of_a_frame_wins_and_takes_effect_in_the_next_frame) {
    Harness h;
    h.frame();
    h.request(Mode::Running, {});
    h.frame();
    h.trace();
    // A switch that lets the requests be made in one frame; left on, they would be made again in
    // the next.
    h.app.insert_resource(true);
    h.app.add_systems(Update, chain(request_b, request_c).run_if([](Res<bool> on) { return *on; }));
    h.frame();
    EXPECT_EQ(h.panel(), std::optional<Panel>(Panel::A)) << "a request made in Update waits for the next step";
    *h.app.world().resource_mut<bool>() = false;
    auto records = h.frame();
    EXPECT_EQ(records, (std::vector<Record>{{Panel::A, Panel::C}}));
    // B does not show up because request_c replaces its request in the slot before a transition
    // reads it.
    EXPECT_EQ(h.trace(), (std::vector<std::string>{"update", "exit A", "enter C", "update"}));
}

// The true values are the system's first run and the frame in which Mode goes to Running; the
// frame after each reads false.
TEST(States, state_resource_reports_a_change_only_in_the_frame_of_a_transition) {
    Harness h;
    std::vector<bool> seen;
    h.app.add_systems(Update, [&seen](Res<State<Mode>> s) { seen.push_back(s.is_changed()); });
    h.frame();  // first run: changed
    h.frame();
    h.request(Mode::Running, {});
    h.frame();
    h.frame();
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
}

// During Loading there is no Panel state to compare with, and that has to mean false rather than
// an error.
TEST(States, in_state_follows_the_current_value_and_is_false_for_an_absent_sub_state) {
    Harness h;
    std::vector<std::string> ran;
    h.app.add_systems(Update, system([&ran] { ran.push_back("running"); }).run_if(in_state(Mode::Running)),
                      system([&ran] { ran.push_back("panel A"); }).run_if(in_state(Panel::A)));
    h.frame();
    EXPECT_TRUE(ran.empty());
    h.request(Mode::Running, {});
    h.frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"running", "panel A"}));
}

TEST(StatesDeathTest, registering_a_state_without_state_support_is_fatal) {
    // The app is built inside the death check, and init_state() has to end the process because
    // StateSupportPlugin was not added.
    EXPECT_DEATH(
        {
            App app;
            app.init_state<Mode>();
        },
        "state support");
}

}  // namespace
