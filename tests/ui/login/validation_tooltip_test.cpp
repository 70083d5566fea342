// The validation tooltip on a headless app: which field it goes to, its offset from the layout,
// and that each change of the form rebuilds or removes it.
#include "ui/login/validation_tooltip.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/app/app.hpp"

namespace tovik::ui::login {
namespace {

namespace eui = engine::ui;
using engine::Entity;

// centre y and height in logical pixels; the layout reports the size in physical pixels.
eui::ComputedNode box(float center_y, float height, float scale = 1.0f) {
    eui::ComputedNode c;
    c.center = {150, center_y};
    c.size = {300 * scale, height * scale};
    c.inverse_scale_factor = 1.0f / scale;
    c.visible = true;
    return c;
}

struct TooltipApp {
    engine::App app;
    Entity email_group, email, password_group, password, confirm;

    explicit TooltipApp(bool with_password = true, bool laid_out = true) {
        app.init_resource<UiTheme>();
        app.init_resource<LoginFormData>();
        app.add_systems(engine::Update, update_validation_tooltip);
        engine::World& w = app.world();
        email_group = w.spawn(eui::Node{});
        email = w.spawn(eui::Node{}, screen::EmailInput{});
        w.add_child(email_group, email);
        password_group = w.spawn(eui::Node{}, PasswordFieldGroup{});
        password = w.spawn(eui::Node{}, PasswordInput{});
        confirm = w.spawn(eui::Node{}, PasswordConfirmInput{});
        w.add_child(password_group, password);
        w.add_child(password_group, confirm);
        if (!with_password) w.despawn(password);
        if (laid_out) {
            // Label 20 px above a 48 px field and its 16 px margin: the field's top is 64 px above
            // the group's bottom.
            w.insert(email_group, box(100, 84));
            w.insert(email, box(100 - 42 + 20 + 24, 48));
            w.insert(password_group, box(300, 84));
            w.insert(password, box(300 - 42 + 20 + 24, 48));
        }
        app.update();
    }
    void set_error(std::optional<std::string> text, bool on_password) {
        auto form = app.world().resource_mut<LoginFormData>();
        form->validation_error = std::move(text);
        form->error_on_password = on_password;
        app.update();
    }
    std::vector<Entity> tooltips() {
        std::vector<Entity> out;
        for (Entity e : engine::Query<Entity, engine::With<ValidationTooltip>>(app.world())) out.push_back(e);
        return out;
    }
};

struct Placement {
    const char* name;
    bool on_password;
    bool with_password;
    bool laid_out;
    const char* parent;  // "email_group", "password_group" or "" for no label
    float bottom;
};
void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

class TooltipPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(TooltipPlacement, the_label_sits_above_its_field) {
    const Placement& p = GetParam();
    TooltipApp a(p.with_password, p.laid_out);
    a.set_error("Enter your e-mail", p.on_password);
    const auto labels = a.tooltips();
    if (std::string(p.parent).empty()) {
        EXPECT_TRUE(labels.empty());
        return;
    }
    ASSERT_EQ(labels.size(), 1u);
    const Entity parent = std::string(p.parent) == "email_group" ? a.email_group : a.password_group;
    EXPECT_EQ(a.app.world().get<engine::Parent>(labels[0])->get(), parent);
    // Last child: drawn over the field's siblings.
    EXPECT_EQ(a.app.world().get<engine::Children>(parent)->list().back(), labels[0]);
    const eui::Style& s = a.app.world().get<eui::Node>(labels[0])->style;
    EXPECT_EQ(s.position_type, eui::PositionType::Absolute);
    EXPECT_EQ(s.left, eui::px(0));
    EXPECT_EQ(s.bottom, eui::px(p.bottom));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TooltipPlacement,
    ::testing::Values(Placement{"email_error_above_the_email_field", false, true, true, "email_group", 68},
                      Placement{"password_error_above_the_password_field", true, true, true, "password_group", 68},
                      // The confirmation input is never a target.
                      Placement{"password_error_without_password_input_shows_nothing", true, false, true, "", 0},
                      Placement{"no_layout_yet_puts_it_on_the_parents_bottom", false, true, false, "email_group", 0}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

TEST(ValidationTooltip, the_gap_is_in_logical_pixels_at_any_display_scale) {
    // 60 physical pixels at scale 1.5 between the field's top and the parent's bottom.
    const eui::ComputedNode parent = box(100, 80, 1.5f);  // bottom at 140
    eui::ComputedNode f = box(0, 48, 1.5f);
    f.center.y = 140.0f - 40.0f + 24.0f;  // top 40 logical (60 physical) above the parent's bottom
    EXPECT_FLOAT_EQ(validation_tooltip_offset(&f, &parent), 44.0f);
    EXPECT_FLOAT_EQ(validation_tooltip_offset(nullptr, &parent), 0.0f);
}

TEST(ValidationTooltip, its_look_is_a_red_rounded_label_with_the_error_in_white) {
    TooltipApp a;
    a.set_error("Enter your e-mail", false);
    const Entity label = a.tooltips().at(0);
    engine::World& w = a.app.world();
    EXPECT_EQ(w.get<eui::BackgroundColor>(label)->color, (eui::Color{0.8f, 0.2f, 0.2f, 1.0f}));
    EXPECT_EQ(*w.get<eui::BorderRadius>(label), eui::BorderRadius::all(4));
    EXPECT_EQ(w.get<eui::Node>(label)->style.padding, (eui::Edges{12, 12, 8, 8}));
    const Entity text = w.get<engine::Children>(label)->list().at(0);
    const eui::TextSpan& span = w.get<eui::Text>(text)->paragraph.spans.at(0);
    EXPECT_EQ(span.text, "Enter your e-mail");
    EXPECT_EQ(span.size, 14.0f);
    EXPECT_EQ(span.color, (eui::Color{1, 1, 1, 1}));
}

TEST(ValidationTooltip, each_change_rebuilds_it_and_clearing_the_error_removes_it) {
    TooltipApp a;
    a.set_error("first", false);
    const Entity first = a.tooltips().at(0);
    a.set_error("second", true);
    ASSERT_EQ(a.tooltips().size(), 1u);
    EXPECT_FALSE(a.app.world().is_alive(first));
    // A change that leaves the error as it was still rebuilds it.
    const Entity second = a.tooltips().at(0);
    a.app.world().resource_mut<LoginFormData>()->loading = true;
    a.app.update();
    ASSERT_EQ(a.tooltips().size(), 1u);
    EXPECT_NE(a.tooltips()[0], second);
    // Frames without a change leave it alone.
    const Entity third = a.tooltips()[0];
    a.app.update();
    EXPECT_EQ(a.tooltips(), std::vector<Entity>{third});
    a.set_error(std::nullopt, true);
    EXPECT_TRUE(a.tooltips().empty());
}

}  // namespace
}  // namespace tovik::ui::login
