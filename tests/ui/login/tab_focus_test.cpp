// Keyboard focus navigation on a headless app: the walk over a form and overlays, Tab and Shift+Tab,
// Enter and Space on the focused button, and the order against the button handlers.
#include "ui/login/tab_focus.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/app/app.hpp"

namespace tovik::ui::login::tab_focus {
namespace {

namespace eui = engine::ui;
using engine::Entity;
using engine::Key;
using engine::KeyboardInput;
using engine::KeyCode;
using engine::NamedKey;

// A press handler as the login screen's buttons have: it acts on a change to pressed.
struct PressLog {
    std::size_t frame = 0;  // set by the test before each frame
    std::vector<std::pair<Entity, std::size_t>> pressed;
};
void count_presses(engine::Query<Entity, const eui::Interaction, engine::Changed<eui::Interaction>> changed,
                   engine::ResMut<PressLog> log) {
    for (auto [e, interaction] : changed)
        if (interaction == eui::Interaction::Pressed) log->pressed.emplace_back(e, log->frame);
}

eui::ComputedNode laid_out(float w, float h, bool visible = true) {
    eui::ComputedNode c;
    c.size = {w, h};
    c.visible = visible;
    return c;
}

// The sign-in form as navigation sees it, with every kind of node the walk must skip, and two
// overlays that are spawned closed (hidden from the stacking query until `open`).
struct FocusApp {
    engine::App app;
    engine::ManualClock clock;
    std::map<std::string, Entity> e;

    explicit FocusApp(std::uint64_t seed = 0) {
        if (seed) app.set_executor_options(engine::ExecutorOptions{seed});
        app.add_plugin(engine::TimePlugin(clock.clocks()));
        app.init_resource<engine::ButtonInput<KeyCode>>();
        app.init_resource<engine::ButtonInput<engine::MouseButton>>();
        app.add_event<KeyboardInput>();
        app.init_resource<UiTheme>();
        app.init_resource<PressLog>();
        // The handler is registered first, so only the set's edge can put it after the navigation.
        app.add_systems(engine::Update, engine::system(count_presses).after(TabNavigation{}));
        app.add_systems(engine::Update,
                        engine::system(handle_tab_navigation).in_set(TabNavigation{}).when_inputs_change());
    }

    engine::World& world() { return app.world(); }
    Entity node(const std::string& name, std::optional<Entity> parent, eui::ComputedNode layout = laid_out(100, 40)) {
        Entity n = world().spawn(eui::Node{}, layout);
        if (parent) world().add_child(*parent, n);
        e[name] = n;
        return n;
    }
    Entity input(const std::string& name, Entity parent, const char* value) {
        Entity n = node(name, parent);
        TextInput t;
        t.set_text(value);
        world().insert(n, std::move(t), UiInput{}, eui::Interaction::None,
                       eui::BorderColor{world().resource<UiTheme>()->border});
        return n;
    }
    Entity button(const std::string& name, Entity parent, eui::ComputedNode layout = laid_out(100, 40)) {
        Entity n = node(name, parent, layout);
        world().insert(n, eui::Button{}, eui::Interaction::None);
        return n;
    }

    void build_form() {
        Entity form = node("form", std::nullopt, laid_out(291, 600));
        world().insert(form, screen::FormContainer{});
        input("email", form, "abc");
        Entity hidden = node("hidden_group", form, laid_out(100, 40, false));
        button("in_hidden", hidden);
        Entity collapsed = node("collapsed", form, laid_out(0, 0));
        input("in_collapsed", collapsed, "");
        // Only one side 0: still walked.
        Entity thin = node("thin_column", form, laid_out(0, 40));
        button("thin", thin);
        Entity outer = button("outer", form);
        button("nested_button", outer);
        input("nested_input", outer, "");
        Entity scroll = node("scroll", form);
        button("in_scroll", scroll);
        Entity track = node("track", form);
        world().insert(track, TermsScrollbarTrack{});
        Entity thumb = button("thumb", track);
        world().insert(thumb, ScrollbarThumb{});
        Entity penalty_track = node("penalty_track", form);
        world().insert(penalty_track, PenaltyScrollbarTrack{});
        button("in_penalty_track", penalty_track);
        Entity loose_thumb = node("loose_thumb", form);
        world().insert(loose_thumb, ScrollbarThumb{});
        button("under_thumb", loose_thumb);
        input("password", form, "");
        button("submit", form);
        // Not a laid-out node: walked through, not listed.
        Entity bare = world().spawn(eui::Button{});
        world().add_child(form, bare);
    }
    // An overlay root with the given stacking order and its buttons.
    void overlay(const std::string& name, std::int32_t order, std::vector<std::string> buttons) {
        eui::Node root;
        root.style.z_index = eui::ZIndex{eui::ZIndex::Kind::Global, order};
        Entity r = world().spawn(std::move(root), laid_out(1280, 720));
        e[name] = r;
        for (const auto& b : buttons) button(b, r);
    }

    // One frame 16 ms after the last. The key and button tables are marked only when they change,
    // as the window layer marks them.
    void step(const std::string& keys) {
        auto& held = *world().resource_mut_unmarked<engine::ButtonInput<KeyCode>>();
        auto& mouse = *world().resource_mut_unmarked<engine::ButtonInput<engine::MouseButton>>();
        bool changed = held.clear();
        changed |= mouse.clear();
        auto send = [&](Key k) {
            world().send_event(
                KeyboardInput{std::move(k), KeyCode::Unidentified, engine::ButtonState::Pressed, false, {}});
        };
        if (keys == "shift+tab")
            changed |= held.press(KeyCode::ShiftLeft);
        else
            changed |= held.release(KeyCode::ShiftLeft);
        if (keys == "tab" || keys == "shift+tab") send(Key::of(NamedKey::Tab));
        if (keys == "enter") send(Key::of(NamedKey::Enter));
        if (keys == "space") send(Key::of(NamedKey::Space));
        if (keys == "tab+enter") {
            send(Key::of(NamedKey::Tab));
            send(Key::of(NamedKey::Enter));
        }
        if (keys == "click") changed |= mouse.press(engine::MouseButton::Left);
        if (changed) {
            world().resource_mut<engine::ButtonInput<KeyCode>>();
            world().resource_mut<engine::ButtonInput<engine::MouseButton>>();
        }
        clock.advance(std::chrono::milliseconds(16));
        app.update();
    }

    std::string name_of(Entity x) {
        for (const auto& [n, ent] : e)
            if (ent == x) return n;
        return "?";
    }
    // "in:<name>" for the focused input, "btn:<name>" for the button with the keyboard focus.
    std::string focus() {
        std::string out;
        for (Entity x : engine::Query<Entity, engine::With<InputFocused>>(world())) out += "in:" + name_of(x) + " ";
        for (Entity x : engine::Query<Entity, engine::With<KeyboardFocus>>(world())) {
            out += "btn:" + name_of(x) + " ";
            // The outline travels with the marker.
            EXPECT_TRUE(world().has<eui::Outline>(x));
        }
        if (!out.empty()) out.pop_back();
        return out;
    }
};

struct Scenario {
    const char* name;
    std::vector<std::string>
        setup;  // "form", "overlay", "low_overlay", "two_overlays", "single_overlay", "email_focused"
    std::vector<std::string> frames;
    std::vector<std::string> focus_after;  // the focus after each frame
    std::vector<std::string> pressed;      // "<button>@<frame>": presses the handler saw, and when
};
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

bool has(const std::vector<std::string>& v, const char* x) { return std::find(v.begin(), v.end(), x) != v.end(); }

void arrange(FocusApp& a, const Scenario& s) {
    if (has(s.setup, "form")) a.build_form();
    if (has(s.setup, "email_focused")) a.world().insert(a.e["email"], InputFocused{});
    if (has(s.setup, "overlay")) a.overlay("terms", 100, {"register", "cancel"});
    if (has(s.setup, "low_overlay")) a.overlay("toasts", 99, {"toast_button"});
    if (has(s.setup, "two_overlays")) {
        a.overlay("penalty", 150, {"ok"});
        a.overlay("close_prompt", 200, {"close", "end_session"});
    }
    if (has(s.setup, "single_overlay")) a.overlay("review", 120, {"only"});
}

class TabNavigationScenarios : public ::testing::TestWithParam<Scenario> {};

TEST_P(TabNavigationScenarios, focus_and_presses_after_each_frame) {
    // Every executor order that the constraints allow must give the same frames.
    for (std::uint64_t seed : {0u, 7u, 1234567u}) {
        FocusApp a(seed);
        arrange(a, GetParam());
        a.app.update();
        ASSERT_EQ(GetParam().frames.size(), GetParam().focus_after.size());
        for (std::size_t i = 0; i < GetParam().frames.size(); ++i) {
            a.world().resource_mut<PressLog>()->frame = i;
            a.step(GetParam().frames[i]);
            EXPECT_EQ(a.focus(), GetParam().focus_after[i])
                << "seed " << seed << ", frame " << i << " (" << GetParam().frames[i] << ")";
        }
        std::vector<std::string> pressed;
        for (auto [x, frame] : a.world().resource<PressLog>()->pressed)
            pressed.push_back(a.name_of(x) + "@" + std::to_string(frame));
        EXPECT_EQ(pressed, GetParam().pressed) << "seed " << seed;
    }
}

const std::vector<std::string> kForward{"in:email",      "btn:thin",    "btn:outer",
                                        "btn:in_scroll", "in:password", "btn:submit"};

INSTANTIATE_TEST_SUITE_P(
    Cases, TabNavigationScenarios,
    ::testing::Values(
        // Hidden, 0 x 0, thumb, track and nested nodes are passed over; the last wraps to the first.
        Scenario{"tab_walks_the_form_and_wraps",
                 {"form"},
                 {"tab", "tab", "tab", "tab", "tab", "tab", "tab"},
                 {"in:email", "btn:thin", "btn:outer", "btn:in_scroll", "in:password", "btn:submit", "in:email"},
                 {}},
        Scenario{"shift_tab_starts_at_the_last_and_wraps_back",
                 {"form"},
                 {"shift+tab", "shift+tab", "tab", "tab", "shift+tab"},
                 {"btn:submit", "in:password", "btn:submit", "in:email", "btn:submit"},
                 {}},
        // The form keeps its focus until Tab lands in the overlay, which starts at its first element.
        Scenario{"overlay_root_takes_the_walk",
                 {"form", "email_focused", "overlay"},
                 {"none", "tab", "tab", "tab"},
                 {"in:email", "btn:register", "btn:cancel", "btn:register"},
                 {}},
        Scenario{"overlay_shift_tab_starts_at_its_last", {"form", "overlay"}, {"shift+tab"}, {"btn:cancel"}, {}},
        Scenario{"overlay_below_100_leaves_the_form_as_root", {"form", "low_overlay"}, {"tab"}, {"in:email"}, {}},
        Scenario{
            "highest_overlay_wins", {"form", "two_overlays"}, {"tab", "tab"}, {"btn:close", "btn:end_session"}, {}},
        Scenario{"a_list_of_one_keeps_its_element",
                 {"form", "single_overlay"},
                 {"tab", "tab", "shift+tab"},
                 {"btn:only", "btn:only", "btn:only"},
                 {}},
        Scenario{"no_form_and_no_overlay_does_nothing", {}, {"tab", "shift+tab"}, {"", ""}, {}},
        // Pressed for exactly one frame: the handler placed after the set sees it once, in the frame of the key.
        Scenario{"enter_and_space_press_the_focused_button_once",
                 {"form"},
                 {"tab", "tab", "enter", "none", "space", "none"},
                 {"in:email", "btn:thin", "btn:thin", "btn:thin", "btn:thin", "btn:thin"},
                 {"thin@2", "thin@4"}},
        Scenario{"nested_button_is_pressed_as_the_outer_one",
                 {"form"},
                 {"tab", "tab", "tab", "enter"},
                 {"in:email", "btn:thin", "btn:outer", "btn:outer"},
                 {"outer@3"}},
        Scenario{"tab_and_enter_in_one_frame_only_move",
                 {"form"},
                 {"tab", "tab", "tab+enter", "none"},
                 {"in:email", "btn:thin", "btn:outer", "btn:outer"},
                 {}},
        Scenario{"enter_on_a_focused_input_presses_nothing",
                 {"form"},
                 {"tab", "enter", "space"},
                 {"in:email", "in:email", "in:email"},
                 {}},
        Scenario{"a_mouse_press_removes_the_button_focus",
                 {"form"},
                 {"tab", "tab", "click", "enter"},
                 {"in:email", "btn:thin", "", ""},
                 {}}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The release is the only thing that moves in the frame after a key press: nothing else wakes the
// navigation then, and a button left pressed would swallow its next press.
TEST(TabNavigation, a_button_pressed_by_a_key_is_released_in_the_next_quiet_frame) {
    FocusApp a;
    a.build_form();
    a.app.update();
    a.step("tab");
    a.step("tab");
    const Entity thin = a.e["thin"];
    auto interaction = [&] { return *a.world().get<eui::Interaction>(thin); };
    struct Step {
        const char* keys;
        eui::Interaction after;
    };
    for (const Step& s : {Step{"none", eui::Interaction::None}, Step{"enter", eui::Interaction::Pressed},
                          Step{"none", eui::Interaction::None}, Step{"none", eui::Interaction::None},
                          Step{"space", eui::Interaction::Pressed}, Step{"none", eui::Interaction::None}}) {
        a.step(s.keys);
        EXPECT_EQ(interaction(), s.after) << s.keys;
    }
}

TEST(TabNavigation, an_input_entered_by_tab_gets_the_caret_at_the_end_and_all_selected) {
    FocusApp a;
    a.build_form();
    a.app.update();
    a.step("tab");
    const auto* email = a.world().get<TextInput>(a.e["email"]);
    EXPECT_EQ(email->cursor, 3u);
    EXPECT_EQ(email->selection_anchor, std::optional<std::size_t>(0));
    EXPECT_EQ(a.world().get<eui::BorderColor>(a.e["email"])->color, UiTheme{}.border_focus);

    for (int i = 0; i < 4; ++i) a.step("tab");
    const auto* password = a.world().get<TextInput>(a.e["password"]);
    EXPECT_EQ(password->cursor, 0u);
    EXPECT_FALSE(password->selection_anchor.has_value());
    // The input left behind is back to the idle border.
    EXPECT_EQ(a.world().get<eui::BorderColor>(a.e["email"])->color, UiTheme{}.border);
}

TEST(TabNavigation, characters_are_counted_not_bytes) {
    FocusApp a;
    a.build_form();
    a.world().get_mut<TextInput>(a.e["email"])->set_text("jos\xC3\xA9");
    a.app.update();
    a.step("tab");
    EXPECT_EQ(a.world().get<TextInput>(a.e["email"])->cursor, 4u);
}

TEST(TabNavigation, the_outline_is_the_themes_focus_colour_two_pixels_out) {
    FocusApp a;
    a.build_form();
    a.app.update();
    a.step("tab");
    a.step("tab");
    const auto* outline = a.world().get<eui::Outline>(a.e["thin"]);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(*outline, (eui::Outline{2.0f, 2.0f, UiTheme{}.border_focus}));
}

TEST(TabNavigation, collect_focusables_lists_the_root_itself_when_it_is_focusable) {
    FocusApp a;
    Entity lone = a.button("lone", a.node("parent", std::nullopt));
    std::vector<Focusable> out;
    collect_focusables(lone, WalkQuery(a.world()), out);
    EXPECT_EQ(out, (std::vector<Focusable>{{lone, false}}));
}

}  // namespace
}  // namespace tovik::ui::login::tab_focus
