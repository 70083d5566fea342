// The close prompt drawn over a login-screen-sized window by the software renderer on SDL's
// offscreen driver; the frames are written as PNGs into the build tree (ui_pixels/) for a look.
#include <gtest/gtest.h>

#include <string>

#include "engine/window/renderer.hpp"
#include "tests/ui/login/pixel_fixture.hpp"
#include "ui/login/close_prompt.hpp"

namespace tovik::ui::login {
namespace {

using testing::at;
using testing::Rgb;

using namespace engine;
using namespace engine::ui;
using close_prompt::ClosePromptAction;

void spawn_screen(Commands commands, Res<UiTheme> theme) {
    testing::spawn_stand_in_screen(commands, *theme, testing::TitleBar::With);
    close_prompt::spawn_close_prompt(commands, *theme);
}

class ClosePromptPixels : public testing::PixelTest {
protected:
    void SetUp() override {
        open_window([](App& app) {
            app.add_event<games::EndSessionAndExit>();
            app.add_systems(Startup, spawn_screen);
            app.add_systems(Update, close_prompt::handle_close_prompt_hover);
        });
        settle();
    }
    Entity button(ClosePromptAction action) {
        for (auto [e, a] : Query<Entity, const ClosePromptAction>(app.world()))
            if (a == action) return e;
        return Entity::null();
    }
    void point_at(float x, float y) {
        auto window = Query<Window, With<PrimaryWindow>>(app.world()).single();
        (*window)->cursor_x = x;
        (*window)->cursor_y = y;
    }
};

TEST_F(ClosePromptPixels, the_dialog_dims_the_screen_and_shows_its_card_buttons_and_texts) {
    const RgbaImage& img = draw("close_prompt");
    // The screen under the dimmed area: the sidebar and the pane at 28 % of their brightness.
    EXPECT_RGB(img, 20, 700, 9, 9, 11);
    EXPECT_RGB(img, 1260, 700, 4, 4, 6);

    const Entity close = button(ClosePromptAction::Close);
    const Entity end = button(ClosePromptAction::EndSession);
    const ComputedNode& close_box = box(close);
    const ComputedNode& end_box = box(end);
    // Two buttons of equal width side by side, 40 px high, centred in the 1280 x 720 window.
    // The bordered one is wider by its two border pixels: the free space is shared, the borders are not.
    EXPECT_NEAR(close_box.logical_size().x + 2.0f, end_box.logical_size().x, 0.5f);
    EXPECT_FLOAT_EQ(close_box.logical_size().y, 40.0f);
    EXPECT_LT(end_box.position.x, close_box.position.x);
    const float card_left = end_box.position.x - 24.0f - 1.0f;
    EXPECT_NEAR(card_left, (1280.0f - 480.0f) / 2.0f, 1.0f);

    // Accent fill beside the label; the end-session button's red border on a transparent fill.
    EXPECT_RGB(img, close_box.position.x + 6, close_box.center.y, 224, 170, 46);
    EXPECT_RGB(img, end_box.position.x + 0.5f, end_box.center.y, 229, 77, 77);
    // The card's panel just inside its border.
    EXPECT_RGB(img, card_left + 6, end_box.position.y - 20, 40, 40, 50);

    // The labels are drawn: light pixels within the close button's label (dark text on accent).
    int dark = 0;
    for (float x = close_box.position.x; x < close_box.position.x + close_box.logical_size().x; x += 1)
        if (at(img, x, close_box.center.y).r < 100) ++dark;
    EXPECT_GT(dark, 3);
}

TEST_F(ClosePromptPixels, pointing_at_the_close_button_lights_it_and_leaving_restores_it) {
    const Entity close = button(ClosePromptAction::Close);
    const ComputedNode close_box = box(close);
    point_at(close_box.position.x + 6, close_box.center.y);
    draw("close_prompt_hover");
    const RgbaImage& lit = draw("close_prompt_hover");
    EXPECT_EQ(*app.world().get<Interaction>(close), Interaction::Hovered);
    EXPECT_RGB(lit, close_box.position.x + 6, close_box.center.y, 240, 192, 74);

    point_at(5, 5);
    draw("close_prompt_left");
    const RgbaImage& left = draw("close_prompt_left");
    EXPECT_RGB(left, close_box.position.x + 6, close_box.center.y, 224, 170, 46);
}

}  // namespace
}  // namespace tovik::ui::login
