// The overlays drawn over a stand-in login screen at 1280 x 720 by the software renderer on SDL's
// offscreen driver; the frames are written as PNGs into the build tree (ui_pixels/) for a look.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/locale/plugin.hpp"
#include "core/locale/translate.hpp"
#include "engine/window/renderer.hpp"
#include "tests/ui/login/overlay_fixture.hpp"
#include "tests/ui/login/overlay_samples.hpp"
#include "tests/ui/login/pixel_fixture.hpp"
#include "ui/login/block_overlays.hpp"
#include "ui/login/legal_texts.hpp"
#include "ui/login/overlay_systems.hpp"
#include "ui/login/terms_modal.hpp"

namespace tovik::ui::login {
namespace {

using testing::at;
using testing::Rgb;

using namespace engine;
using namespace engine::ui;

void spawn_screen(Commands commands, Res<UiTheme> theme) {
    testing::spawn_stand_in_screen(commands, *theme, testing::TitleBar::With);
}

class OverlayPixels : public testing::PixelTest {
protected:
    void open(const std::function<void(Commands&, const UiTheme&)>& spawn) {
        open_window([](App& app) {
            TermsLoader loader;
            loader.cached = std::make_pair(testing::terms_document(), testing::privacy_document());
            loader.cached_language = locale::Language::En;
            app.insert_resource(std::move(loader));
            app.add_systems(Startup, spawn_screen);
            app.add_systems(Update, show_legal_texts);
            app.add_systems(Update, update_penalty_scrollbar_thumb);
            app.add_systems(Update, update_terms_scrollbar_thumb);
            app.add_systems(PostUpdate, block_pointer_under_overlays);
        });
        ASSERT_TRUE(loop->frame());
        CommandQueue queue;
        Commands commands(&app.world(), &queue);
        spawn(commands, *app.world().resource<UiTheme>());
        queue.apply(app.world());
        // Translation, layout, the legal texts and the thumbs settle over a few frames.
        settle(5);
    }
    template <class Marker>
    ComputedNode box() {
        auto e = Query<Entity, With<Marker>>(app.world()).single();
        return e ? *app.world().get<ComputedNode>(*e) : ComputedNode{};
    }
    // Pixels in a row of the box whose colour is near the given one.
    int count_near(const RgbaImage& img, const ComputedNode& b, float y, Rgb want) {
        int n = 0;
        for (float x = b.position.x; x < b.position.x + b.logical_size().x; x += 1) {
            const std::uint8_t* p = img.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            if (std::abs(p[0] - want.r) < 40 && std::abs(p[1] - want.g) < 40 && std::abs(p[2] - want.b) < 40) ++n;
        }
        return n;
    }
};

TEST_F(OverlayPixels, penalty_overlay_with_three_records) {
    open([](Commands& c, const UiTheme& t) {
        spawn_penalty_modal(c, t, testing::three_penalties(), std::string("Bp"));
    });
    const RgbaImage& img = draw("penalty_overlay");
    // The screen under the dimmed area, the panel's raised surface just inside its border.
    EXPECT_RGB(img, 1260, 700, 4, 4, 6);
    EXPECT_RGB(img, 384, 300, 42, 42, 52);
    // The red title and the accent button with its dark caption.
    const ComputedNode ok = box<BlockModalDismiss>();
    EXPECT_RGB(img, ok.position.x + 4, ok.center.y, 224, 170, 46);
    EXPECT_GT(count_near(img, ok, ok.center.y, {26, 18, 6}), 20);
    const ComputedNode thumb = box<PenaltyScrollbarThumb>();
    EXPECT_LT(thumb.logical_size().y, box<PenaltyScrollbarTrack>().logical_size().y) << "three records overflow";
}

TEST_F(OverlayPixels, review_overlay) {
    open([](Commands& c, const UiTheme& t) { spawn_review_modal(c, t, locale::translate("review-message")); });
    const RgbaImage& img = draw("review_overlay");
    const ComputedNode ok = box<BlockModalDismiss>();
    EXPECT_RGB(img, ok.position.x + 4, ok.center.y, 224, 170, 46);
    EXPECT_RGB(img, 20, 700, 9, 9, 11);
}

TEST_F(OverlayPixels, maintenance_overlay) {
    open([](Commands& c, const UiTheme& t) {
        spawn_maintenance_modal(c, t, locale::translate("maintenance-default-message"));
    });
    const RgbaImage& img = draw("maintenance_overlay");
    // The orange border, two pixels wide, at the panel's left edge (420 px wide, centred).
    EXPECT_RGB(img, 430.5f, 360, 179, 77, 26);
    EXPECT_RGB(img, 431.5f, 360, 179, 77, 26);
}

TEST_F(OverlayPixels, terms_overlay_with_legal_texts) {
    open([](Commands& c, const UiTheme& t) { spawn_terms_modal(c, t); });
    const RgbaImage& img = draw("terms_overlay");
    EXPECT_EQ((Query<Entity, With<TermsBodyFilled>>(app.world()).count()), 1u);
    EXPECT_EQ((Query<Entity, With<TermsAcceptCheckbox>>(app.world()).count()), 1u);
    // The opaque panel, the dimmed register button beside the accent cancel button.
    EXPECT_RGB(img, 285, 300, 41, 41, 51);
    const ComputedNode cancel = box<TermsCancelButton>();
    const ComputedNode reg = box<TermsRegisterButton>();
    EXPECT_RGB(img, cancel.position.x + 4, cancel.center.y, 224, 170, 46);
    EXPECT_RGB(img, reg.position.x + 4, reg.center.y, 122, 100, 48);

    // Scrolled to the end: the consent text and the accept checkbox, the thumb at the bottom.
    auto content = Query<Entity, With<TermsScrollContent>>(app.world()).single();
    ASSERT_TRUE(content);
    app.world().get_mut<ScrollPosition>(*content)->y = 10000;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop->frame());
    const RgbaImage& end = draw("terms_overlay_end");
    const ComputedNode checkbox = box<TermsAcceptCheckbox>();
    const ComputedNode scroll = box<TermsScrollContent>();
    EXPECT_LE(checkbox.position.y + checkbox.logical_size().y, scroll.position.y + scroll.logical_size().y + 0.5f);
    const ComputedNode thumb = box<TermsScrollbarThumb>();
    const ComputedNode track = box<TermsScrollbarTrack>();
    EXPECT_NEAR(thumb.position.y + thumb.logical_size().y, track.position.y + track.logical_size().y, 0.5f);
    EXPECT_GT(count_near(end, checkbox, checkbox.center.y, {191, 191, 204}), 10) << "the label is drawn";
}

}  // namespace
}  // namespace tovik::ui::login
