// The account panel, the code boxes, the validation tooltip and the keyboard focus outline drawn at
// 1280 x 720 by the software renderer on SDL's offscreen driver, with the login plug-in's systems
// of these pieces. The sidebar around them is a stand-in with the screen's sizes. The frames are
// written as PNGs into the build tree (ui_pixels/) for a look.
#include <gtest/gtest.h>

#include <string>

#include "core/locale/plugin.hpp"
#include "core/locale/translate.hpp"
#include "engine/app/state.hpp"
#include "engine/window/renderer.hpp"
#include "states/states.hpp"
#include "tests/ui/login/pixel_fixture.hpp"
#include "ui/login/account_panel.hpp"
#include "ui/login/code_input.hpp"
#include "ui/login/focus_and_code.hpp"
#include "ui/login/tab_focus.hpp"
#include "ui/login/validation_tooltip.hpp"
#include "ui/widgets/plugin.hpp"

namespace tovik::ui::login {
namespace {

using testing::at;
using testing::Rgb;

using namespace engine;
using namespace engine::ui;

enum class Content { AccountPanel, CodeForm, EmailForm };

// One centred line for the logo block. The form's texts are built directly instead and keep the
// default justification, since they follow the left edge of their fields.
Text text(std::string s, FontId font, float size, Color color) {
    Text t(std::move(s), font, size, color);
    t.paragraph.justify = JustifyText::Center;
    return t;
}

// The stand-in screen with the sidebar's logo block and, below it, the content wrapper with the
// chosen form.
void spawn_screen(Commands& commands, const UiTheme& theme, Content content) {
    // The node sizes and margins below decide where the content lands, so the position checks in
    // the tests depend on them.
    Style spacer;
    spacer.height = px(8);
    Style logo_block;
    logo_block.flex_direction = FlexDirection::Column;
    logo_block.align_items = AlignItems::Center;
    logo_block.align_self = AlignSelf::Center;
    logo_block.margin.bottom = theme.spacing_xl;
    Style logo;
    logo.width = px(72);
    logo.height = px(72);
    logo.margin.bottom = theme.spacing_sm;
    Style divider;
    divider.width = percent(70);
    divider.height = px(1);
    divider.margin.top = theme.spacing_sm;
    divider.margin.bottom = theme.spacing_sm;
    Style wrapper;
    wrapper.width = percent(100);
    // Takes the height left under the logo block, which gives the account panel a tall area to be
    // centred in.
    wrapper.flex_grow = 1;
    wrapper.flex_direction = FlexDirection::Column;

    testing::spawn_stand_in_screen(commands, theme, testing::TitleBar::Without, [&](ChildBuilder& s) {
        s.spawn(Node{spacer});
        s.spawn(Node{logo_block}).with_children([&](ChildBuilder& l) {
            l.spawn(Node{logo}, UiImage{theme.logo, Color{1, 1, 1, 1}});
            l.spawn(Node{}, text("Tovik Launcher", theme.font_bold, theme.font_size_xxl, theme.text));
            l.spawn(Node{divider}, BackgroundColor{theme.text_secondary});
            l.spawn(Node{},
                    text("I N T E R A C T I V E", theme.font_regular, theme.font_size_sm, theme.text_secondary));
        });
        s.spawn(Node{wrapper}, screen::SidebarContentWrapper{}).with_children([&](ChildBuilder& w) {
            // Leaves the wrapper without children: nothing in this function spawns an
            // AccountPanel, so the test that looks for one proves the systems built it.
            if (content == Content::AccountPanel) return;
            Style form;
            form.width = percent(100);
            form.flex_direction = FlexDirection::Column;
            // The FormContainer marker is how start() finds this node again when it adds the
            // e-mail field.
            w.spawn(Node{form}, screen::FormContainer{}).with_children([&](ChildBuilder& f) {
                if (content == Content::CodeForm) {
                    Style title;
                    title.margin.bottom = theme.spacing_lg;
                    // The text starts empty and gets its words from the Tr key beside it, so the
                    // drawn title also depends on the localisation running.
                    f.spawn(Node{title}, Text("", theme.font_regular, theme.font_size_xl, theme.text),
                            locale::Tr{"code-form-title"});
                    Style label;
                    label.margin.bottom = theme.spacing_sm;
                    f.spawn(Node{label}, Text("", theme.font_semibold, theme.font_size_sm, theme.text_secondary),
                            locale::Tr{"code-form-label"});
                    // The code row the form leaves for the boxes.
                    Style row;
                    row.width = percent(100);
                    row.margin.bottom = theme.spacing_md;
                    row.column_gap = theme.spacing_sm;
                    row.align_items = AlignItems::Center;
                    row.justify_content = JustifyContent::Center;
                    // The boxes come from the login code's own function; just the row around them
                    // is rebuilt here.
                    f.spawn(Node{row}).with_children([&](ChildBuilder& b) { spawn_code_boxes(b, theme); });
                } else {
                    f.spawn(Node{}).with_children([&](ChildBuilder& g) {
                        Style label;
                        label.margin.bottom = theme.radius_small;
                        g.spawn(Node{label}, Text("", theme.font_semibold, theme.font_size_sm, theme.text_secondary),
                                locale::Tr{"login-email-label"});
                    });
                }
            });
        });
    });
}

// The e-mail field group: label, input box, as the sign-in form lays them out.
void spawn_email_field(Commands& commands, Entity form, const UiTheme& theme) {
    // Adds to a form container that already exists in the world, so the commands that spawned it
    // must have been applied before this is called.
    Style group;
    group.width = percent(100);
    group.flex_direction = FlexDirection::Column;
    Style label;
    label.margin.bottom = theme.radius_small;
    Style input;
    input.width = percent(100);
    input.height = px(48);
    input.margin.bottom = theme.spacing_md;
    input.border = Edges::all(1);
    input.align_items = AlignItems::Center;
    input.padding.left = theme.spacing_md;
    commands.entity(form).with_children([&](ChildBuilder& f) {
        f.spawn(Node{group}).with_children([&](ChildBuilder& g) {
            g.spawn(Node{label}, Text("", theme.font_semibold, theme.font_size_sm, theme.text_secondary),
                    locale::Tr{"login-email-label"});
            // The string is given twice: the TextInput holds the value, and the child Text below
            // is what shows it in the box.
            TextInput value;
            value.set_text("ana@example");
            g.spawn(Node{input}, screen::EmailInput{}, UiInput{}, std::move(value), Interaction::None,
                    BorderColor{theme.border}, BackgroundColor{theme.surface_raised}, BorderRadius::all(theme.radius))
                .with_children([&](ChildBuilder& i) {
                    i.spawn(Node{}, Text("ana@example", theme.font_regular, theme.font_size_md, theme.text));
                });
        });
        Style submit;
        submit.width = percent(100);
        submit.height = px(48);
        submit.margin.top = theme.spacing_sm;
        submit.align_items = AlignItems::Center;
        submit.justify_content = JustifyContent::Center;
        // The second stop for Tab after the input above; the outline check finds this button by
        // the KeyboardFocus marker it receives, so it needs no marker of its own.
        f.spawn(Node{submit}, Button{}, UiButton{}, Interaction::None, BackgroundColor{theme.accent},
                BorderRadius::all(theme.radius))
            .with_children([&](ChildBuilder& b) {
                b.spawn(Node{}, Text("", theme.font_title, 16, theme.text_on_accent), locale::Tr{"code-form-submit"});
            });
    });
}

class FocusAndCodePixels : public testing::PixelTest {
protected:
    // The session goes in while the app is being set up, so it is already there when a test
    // switches to LoggedIn and the panel is filled from it.
    void start(Content content, SessionData session = {}) {
        open_window([&](App&) {
            // The window plug-ins bring the framework's state support.
            app.add_plugin(StatesPlugin());
            app.add_plugin(WidgetsPlugin{});
            app.init_resource<LoginFormData>();
            app.insert_resource(std::move(session));
            auto logo =
                app.world().resource_mut<Images>()->load_file(std::string(TOVIK_SOURCE_DIR) + "/assets/" + kLogoPath);
            // A logo that fails to load leaves the theme's handle as it was and the test goes on.
            // The layout stays the same, because the logo node has a fixed size of 72 x 72.
            if (logo) app.world().resource_mut<UiTheme>()->logo = *logo;
            add_focus_and_code_systems(app);
        });
        // This is just a request; the transition happens in a later frame, which settle() runs
        // after the screen has been spawned.
        app.world().resource_mut<NextState<AppState>>()->set(AppState::Launcher);
        // A copy, taken after the setup above so that it includes the logo handle, and independent
        // of the world that the queues are about to change.
        const UiTheme theme = *app.world().resource<UiTheme>();
        {
            CommandQueue queue;
            Commands commands(&app.world(), &queue);
            spawn_screen(commands, theme, content);
            queue.apply(app.world());
        }
        // A second queue is needed because the FormContainer entity can be queried only after the
        // first queue has been applied.
        if (content == Content::EmailForm) {
            CommandQueue queue;
            Commands commands(&app.world(), &queue);
            spawn_email_field(commands, *Query<Entity, With<screen::FormContainer>>(app.world()).single(), theme);
            queue.apply(app.world());
        }
        settle();
    }
    // Sends one key press and runs one frame, so a focus move caused by this key is done before
    // the next key arrives. A failed ASSERT here leaves this helper but not the calling test.
    void key(Key k) {
        app.world().send_event(KeyboardInput{std::move(k), KeyCode::Unidentified, ButtonState::Pressed, false, {}});
        ASSERT_TRUE(loop->frame());
    }
    // Expects exactly one entity with the marker, as the result of single() is dereferenced
    // directly.
    template <class Marker>
    Entity one() {
        return *Query<Entity, With<Marker>>(app.world()).single();
    }
};

// Counts samples in the node's box whose red channel is strictly above the limit, stepping one
// logical pixel at a time. The right and bottom edges are excluded: a box from x = 32 that is
// 41.83 wide is sampled at 32 to 73, which is 42 samples per row. Only red is compared, so warm
// colours count as light too.
int light_pixels(const RgbaImage& img, const ComputedNode& n, int above = 150) {
    int light = 0;
    for (float y = n.position.y; y < n.position.y + n.logical_size().y; y += 1)
        for (float x = n.position.x; x < n.position.x + n.logical_size().x; x += 1)
            if (at(img, x, y).r > above) ++light;
    return light;
}

TEST_F(FocusAndCodePixels, account_panel_centred_in_the_sidebar) {
    SessionData s;
    s.nickname = "Ana Lima";
    s.player_id = 4207;
    s.public_id = 4207;
    start(Content::AccountPanel, std::move(s));
    // The login state is changed after start() has entered the launcher, and the second settle()
    // gives the systems frames to build the panel and lay it out.
    app.world().resource_mut<NextState<LoginState>>()->set(LoginState::LoggedIn);
    settle();
    const RgbaImage& img = draw("account_panel");
    const ComputedNode& panel = box(one<AccountPanel>());
    // The sidebar is 355 px wide with 32 px of padding on both sides, which leaves 291 px.
    EXPECT_NEAR(panel.logical_size().x, 355.0f - 64.0f, 0.5f);
    const ComputedNode& copy = box(one<CopyIdButton>());
    EXPECT_NEAR(copy.logical_size().x, 23.0f, 0.01f);
    // The content column's middle lies near the sidebar's vertical middle.
    const ComputedNode& link = box(one<SwitchAccountLink>());
    // The middle of the window is 360, so the link may start anywhere from 350 to 470. The wide
    // range keeps the check about centring, not about exact text heights.
    EXPECT_NEAR(link.position.y, 720.0f / 2.0f + 50.0f, 60.0f);
    // The icon's two grey outlines.
    EXPECT_GT(light_pixels(img, copy, 100), 10);
    // The sidebar behind the panel.
    const Rgb side = at(img, 10, 700);
    EXPECT_NEAR(side.r, 30, 4);
}

TEST_F(FocusAndCodePixels, six_code_boxes_typed_and_focused) {
    start(Content::CodeForm);
    std::vector<Entity> boxes(6);
    for (auto [e, first, second] : Query<Entity, Optional<const CodeInputFirst>, Optional<const CodeInputSecond>,
                                         Or<With<CodeInputFirst>, With<CodeInputSecond>>>(app.world()))
        boxes[code_box_position(first, second)] = e;
    // Into the boxes by Tab, as a keyboard player would; then two characters.
    key(Key::of(NamedKey::Tab));
    key(Key::character("4"));
    key(Key::character("k"));
    // Puts the cursor in its visible phase, so the picture does not depend on how far the blinking
    // got during the earlier frames.
    app.world().resource_mut<CursorBlinkState>()->visible = true;
    const RgbaImage& img = draw("code_boxes");
    // Each character moves the focus on by one box: "4" goes into box 0, "k" into box 1, and box 2
    // is left waiting for the third.
    EXPECT_TRUE(app.world().has<InputFocused>(boxes[2]));
    // Six 48 px boxes and five 8 px gaps are wider than the 291 px form: the boxes shrink alike
    // and fill the row from edge to edge, 56 px high as built.
    const float width = (291.0f - 5 * 8.0f) / 6.0f;
    for (std::size_t i = 0; i < 6; ++i) {
        const ComputedNode& b = box(boxes[i]);
        EXPECT_NEAR(b.logical_size().x, width, 0.01f);
        EXPECT_NEAR(b.logical_size().y, 56.0f, 0.01f);
        // With a width of 41.83 the step is 49.83: box 1 starts at 81.83 and box 5 at 281.17, so
        // the last one ends at 323, the form's right edge.
        EXPECT_NEAR(b.position.x, 32.0f + static_cast<float>(i) * (width + 8.0f), 0.05f);
    }
    // Digits in the first two boxes, none in the third; the third shows the focus border.
    EXPECT_GT(light_pixels(img, box(boxes[0])), 20);
    EXPECT_GT(light_pixels(img, box(boxes[1])), 20);
    const ComputedNode& third = box(boxes[2]);
    // The top border's row, wherever the fractional edge puts it.
    Rgb border{0, 0, 0};
    // Samples four rows around the computed edge in the middle of the box and keeps the one with
    // the most red.
    for (float dy = -1; dy <= 2; dy += 1) {
        const Rgb c = at(img, third.position.x + third.logical_size().x / 2, third.position.y + dy);
        if (c.r > border.r) border = c;
    }
    EXPECT_GT(border.r, 150);
    // Red must exceed blue clearly, so a grey or white border of the same brightness would fail.
    EXPECT_GT(border.r, border.b + 60);
}

TEST_F(FocusAndCodePixels, validation_tooltip_above_the_email_field_and_focus_outline) {
    start(Content::EmailForm);
    const std::string message = locale::translate("login-email-invalid");
    // Set directly, so the tooltip can be tested without submitting the form or running its
    // checks.
    app.world().resource_mut<LoginFormData>()->validation_error = message;
    // Two Tabs: the e-mail input, then the submit button with its outline.
    key(Key::of(NamedKey::Tab));
    key(Key::of(NamedKey::Tab));
    settle();
    const RgbaImage& img = draw("validation_tooltip");
    const ComputedNode& field = box(one<screen::EmailInput>());
    const ComputedNode& label = box(one<ValidationTooltip>());
    // The tooltip's bottom edge sits 4 px above the field and its left edge lines up with it, so
    // it never covers the input.
    EXPECT_NEAR(label.position.y + label.logical_size().y, field.position.y - 4.0f, 0.5f);
    EXPECT_NEAR(label.position.x, field.position.x, 0.5f);
    const Rgb red = at(img, label.position.x + 4, label.position.y + 4);
    EXPECT_NEAR(red.r, 204, 4);
    EXPECT_NEAR(red.g, 51, 4);
    // The tooltip keeps its text in its first child, while the marked entity itself is the box.
    const Entity text = app.world().get<Children>(one<ValidationTooltip>())->list().at(0);
    EXPECT_EQ(app.world().get<Text>(text)->paragraph.spans.at(0).text, message);
    // The submit button's outline: 2 px wide, 2 px outside its border box.
    const Entity submit = *Query<Entity, With<tab_focus::KeyboardFocus>>(app.world()).single();
    const ComputedNode& s = box(submit);
    // The outline covers the band from 2 to 4 px below the button, so an offset of 3 hits its
    // middle.
    const Rgb ring = at(img, s.center.x, s.position.y + s.logical_size().y + 3);
    EXPECT_GT(ring.r, 150);
    EXPECT_LT(ring.b, 100);
}

}  // namespace
}  // namespace tovik::ui::login
