// The overlays' scrollbar thumbs, the site link, the version chip and the copy-id button.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/window/fake/clipboard.hpp"
#include "platform/url_handler.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/ui/login/language_pick.hpp"
#include "tests/ui/login/overlay_fixture.hpp"
#include "tests/ui/login/overlay_samples.hpp"
#include "ui/login/block_overlays.hpp"
#include "ui/login/bundle_version.hpp"
#include "ui/login/copy_id.hpp"
#include "ui/login/site_link.hpp"

namespace tovik::ui::login {
namespace {

using engine::Entity;
using engine::ui::Interaction;
using testing::OverlayWindow;
using namespace std::chrono_literals;

// Checks the pure function on its own, with no window. The expected pair is height then top, both
// in percent of the track. The offset is spread over the track the thumb leaves free, not over the
// whole track: 300 of 600 at 150 gives height 50 and top 150 / 300 * 50 = 25, and 5700 of 6000
// gives 5700 / 5700 * 90 = 90, so the enlarged minimum thumb still ends flush with the bottom.
TEST(ScrollbarThumb, size_and_place_follow_the_visible_share_and_the_offset) {
    struct Case {
        float visible, total, offset;
        ThumbGeometry thumb;
    };
    const std::vector<Case> cases{
        {300, 300, 0, {100, 0}},    // exactly as tall as the view: full track
        {300, 0, 0, {100, 0}},      // nothing to scroll
        {300, 600, 0, {50, 0}},     // twice as tall: half a track at the top
        {300, 600, 150, {50, 25}},  //   halfway
        {300, 600, 300, {50, 50}},  //   at the end
        {300, 600, 900, {50, 50}},  // beyond the end
        {300, 600, -40, {50, 0}},   // before the start
        {300, 6000, 0, {10, 0}},    // twenty times as tall: the 10 % minimum, not 5 %
        {300, 6000, 5700, {10, 90}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scrollbar_thumb_geometry(c.visible, c.total, c.offset), c.thumb)
            << c.visible << " of " << c.total << " at " << c.offset;
}

// Runs the thumb system against a real layout: the thumb's height must come from the laid-out
// content size, and its top from the scroll offset after the layout has limited it.
TEST(ScrollbarThumb, the_penalty_thumb_is_sized_from_the_extent_the_layout_clamps_the_scroll_to) {
    OverlayWindow w([](engine::App& app) { app.add_systems(engine::Update, update_penalty_scrollbar_thumb); });
    auto penalties = testing::three_penalties();
    // A repeat of the first record makes four; the scroll checks need a list taller than its view.
    penalties.push_back(penalties[0]);
    w.spawn([&](engine::Commands& c, const UiTheme& t) { spawn_penalty_modal(c, t, penalties, std::nullopt); });
    // The thumb system runs in Update on sizes the layout has computed, so its result can trail
    // the spawn; a single frame would be too few to rely on.
    for (int i = 0; i < 3; ++i) w.frame();
    const Entity list = w.single<PenaltyScrollContent>();
    const engine::ui::ComputedNode& content = *w.world().get<engine::ui::ComputedNode>(list);
    const float visible = content.logical_size().y;
    // What the children's boxes add up to leaves out the separators' 16 px margins.
    float sum_of_children = 0;
    for (Entity c : w.children(list)) sum_of_children += w.rect(c).h;
    const float extent = content.content_size.y;
    // Four records have three separators between them, each with 16 px above and 16 px below: 3 *
    // 32 = 96 px that the sum of the boxes lacks. A thumb sized from that sum would come out too
    // tall.
    EXPECT_NEAR(extent, sum_of_children + 3 * 32, 0.01f);
    ASSERT_GT(extent, visible) << "four records overflow the list";
    // A reference to the live style, not a copy: the checks after the scroll read the moved thumb
    // through it.
    const auto& thumb = w.world().get<engine::ui::Node>(w.single<PenaltyScrollbarThumb>())->style;
    // Holds while the visible share stays above the 10 % minimum height; a much longer list would
    // need another expectation.
    EXPECT_NEAR(thumb.height.value, visible / extent * 100, 0.01f);
    EXPECT_EQ(thumb.top, engine::ui::percent(0));

    // Scrolled past the end, the layout stops at extent - visible and the thumb sits at the bottom.
    w.world().get_mut<engine::ui::ScrollPosition>(list)->y = 10000;
    // Leaves time for the layout to pull 10000 back to the last valid offset and for the thumb to
    // be placed from it.
    for (int i = 0; i < 2; ++i) w.frame();
    EXPECT_NEAR(w.world().get<engine::ui::ScrollPosition>(list)->y, extent - visible, 0.01f);
    EXPECT_NEAR(thumb.top.value + thumb.height.value, 100, 0.01f);
}

// The counterpart, through the spawned modal, of the table's rows where the content does not
// exceed the view: no records must give a full track, not a division by a zero extent.
TEST(ScrollbarThumb, a_list_without_records_gives_a_full_thumb) {
    OverlayWindow w([](engine::App& app) { app.add_systems(engine::Update, update_penalty_scrollbar_thumb); });
    w.spawn([&](engine::Commands& c, const UiTheme& t) { spawn_penalty_modal(c, t, {}, std::nullopt); });
    for (int i = 0; i < 3; ++i) w.frame();
    const auto& thumb = w.world().get<engine::ui::Node>(w.single<PenaltyScrollbarThumb>())->style;
    EXPECT_EQ(thumb.height, engine::ui::percent(100));
    EXPECT_EQ(thumb.top, engine::ui::percent(0));
}

// What the fake process starter saw. The test and the starter's lambda share one instance through
// a shared_ptr, so the test can read the calls and switch on failure while the app is running.
struct StartedProcesses {
    // One entry per start: the program's path first, then its arguments in order.
    std::vector<std::vector<std::string>> calls;
    // When set, the starter still records the call but answers with an error text.
    bool fail = false;
};

// Swaps the process starter for a recording one, so nothing is launched, and follows the number of
// starts: one after the first click, still one under each of the three overlays, two once they are
// closed. A last click makes the starter fail and checks the warning.
TEST(SiteLink, a_press_opens_the_site_unless_a_block_overlay_is_open) {
    // Where the platform looks its handler up in PATH, it finds this one.
    tovik::testing::EnvGuard env;
    const auto handlers = tovik::testing::make_temp_dir("site-link-path");
    // This script is only looked up, not run, so an empty body will do; it needs the execute bit
    // to count as a program in PATH.
    std::ofstream(handlers / "xdg-open") << "#!/bin/sh\n";
    std::filesystem::permissions(handlers / "xdg-open", std::filesystem::perms::owner_all);
    // Replaces PATH instead of extending it, so an xdg-open installed on the machine cannot be
    // picked up.
    env.set("PATH", handlers.string().c_str());
    const auto handler = platform::url_handler_command(site_link::kSiteAddress);
    ASSERT_TRUE(handler) << handler.error();
    // Laid out like a recorded call, program first and arguments after it, so the two vectors
    // compare whole.
    std::vector<std::string> expected{handler->executable.string()};
    expected.insert(expected.end(), handler->arguments.begin(), handler->arguments.end());
    ASSERT_EQ(expected.back(), site_link::kSiteAddress) << "the address is one whole argument, the last";

    auto started = std::make_shared<StartedProcesses>();
    OverlayWindow w([&](engine::App& app) {
        app.insert_resource(site_link::ProcessStarter{
            [started](const std::filesystem::path& program,
                      const std::vector<std::string>& args) -> std::optional<std::string> {
                std::vector<std::string> call{program.string()};
                call.insert(call.end(), args.begin(), args.end());
                started->calls.push_back(std::move(call));
                if (started->fail) return std::string("no such program");
                return std::nullopt;
            }});
        // The PressNow checks below allow a single frame per press, so the click handler has to
        // run after the system that deals with that marker.
        app.add_systems(engine::Update, engine::system(site_link::handle_site_logo_click).after(testing::press_marked));
    });
    // Measured once and reused for the later clicks; the point 10 px in from the corner must stay
    // on the logo throughout.
    const auto logo = w.rect(w.site_logo);
    w.click(logo.x + 10, logo.y + 10);
    w.release();
    ASSERT_EQ(started->calls.size(), 1u);
    EXPECT_EQ(started->calls[0], expected);
    EXPECT_TRUE(std::filesystem::path(started->calls[0][0]).is_absolute()) << started->calls[0][0];

    // With an overlay open the logo's own guard holds, even for a press that does not come through
    // the pointer (the keyboard's).
    for (auto spawn : {+[](engine::Commands&c, const UiTheme&t) { spawn_review_modal(c, t, "m"); },
                       +[](engine::Commands&c, const UiTheme&t) { spawn_maintenance_modal(c, t, "m"); },
                       +[](engine::Commands&c, const UiTheme&t) {
                           spawn_penalty_modal(c, t, testing::three_penalties(), std::nullopt);
                       }}) {
        // The unary plus turned each captureless lambda into a plain function pointer, giving the
        // three a common type to loop over.
        w.spawn(spawn);
        w.settle();
        w.world().insert(w.site_logo, testing::PressNow{});
        w.frame();
        EXPECT_EQ(started->calls.size(), 1u);
        // Each round closes its own overlay, so the next one again finds exactly one dismiss
        // button with single().
        w.world().insert(w.single<BlockModalDismiss>(), testing::PressNow{});
        w.frame();
        EXPECT_EQ(w.count<BlockModalDismiss>(), 0u);
    }
    w.settle();
    w.click(logo.x + 10, logo.y + 10);
    w.release();
    EXPECT_EQ(started->calls.size(), 2u) << "closed, the next click opens the site";

    // Starts capturing only now, so the warning found can come from the failing click alone.
    engine::log::Capture capture;
    started->fail = true;
    w.click(logo.x + 10, logo.y + 10);
    w.release();
    EXPECT_TRUE(capture.contains(engine::log::Level::warning, std::string("Failed to open ") + site_link::kSiteAddress +
                                                                  " in the browser: no such program"));
    std::filesystem::remove_all(handlers);
}

// Takes one chip through its states in a single app, so each step builds on the one before: the
// development text, for instance, appears while the version is still the empty string.
TEST(BundleVersion, the_chip_shows_the_version_the_dev_text_or_nothing) {
    OverlayWindow w([](engine::App& app) {
        app.init_resource<games::GameLibrary>();
        app.add_systems(engine::Update, bundle_version::update_bundle_version);
    });
    const games::GameId game = games::GameId::ulmora();
    const Entity chip = w.world().spawn(engine::ui::Node{}, bundle_version::BundleVersionChip{game});
    const Entity label = w.world().spawn(engine::ui::Node{}, engine::ui::Text("", w.theme().font_regular, 12),
                                         bundle_version::BundleVersionLabel{game});
    w.world().add_child(chip, label);
    // Reads what a user would see: a hidden chip counts as nothing, whatever text its label still
    // holds.
    auto shown = [&]() -> std::optional<std::string> {
        if (w.world().get<engine::ui::Node>(chip)->style.display == engine::ui::Display::None) return std::nullopt;
        return w.world().get<engine::ui::Text>(label)->paragraph.spans[0].text;
    };
    w.frame();
    EXPECT_EQ(shown(), std::nullopt) << "nothing known yet";
    w.world().resource_mut<games::GameLibrary>()->bundle_version = "1.4.2";
    w.frame();
    EXPECT_EQ(shown(), "v1.4.2");
    w.world().resource_mut<games::GameLibrary>()->bundle_version = "";
    w.frame();
    EXPECT_EQ(shown(), std::nullopt) << "an empty version hides the chip like a missing one";
    w.world().resource_mut<games::GameLibrary>()->game_entry_mut(game).dev_client = games::DevClient{};
    w.frame();
    EXPECT_EQ(shown(), "Development — local build");
    w.world().resource_mut<locale::CurrentLanguage>()->language = locale::Language::Fr;
    w.frame();
    w.frame();
    EXPECT_NE(shown(), "Development — local build") << "re-translated";
    // Needed beside the inequality above, which a hidden chip would also satisfy, since nullopt
    // differs from any string.
    EXPECT_TRUE(shown().has_value());
}

// A pick made in the update step (the language picker's) is active only after that step: the chip
// must still come out in the picked language, whichever frame its system sees the change in.
TEST(BundleVersion, a_language_picked_during_the_update_step_reaches_the_dev_text) {
    OverlayWindow w([](engine::App& app) {
        app.init_resource<games::GameLibrary>();
        app.init_resource<testing::LanguagePick>();
        // Registered as the overlays register it: asleep while its inputs stay as they were.
        app.add_systems(engine::Update, engine::system(bundle_version::update_bundle_version).when_inputs_change(),
                        engine::system(testing::apply_language_pick).before(bundle_version::update_bundle_version));
    });
    const games::GameId game = games::GameId::ulmora();
    // The label stands alone here, without a chip as parent; its text must be updated all the
    // same.
    const Entity label = w.world().spawn(engine::ui::Node{}, engine::ui::Text("", w.theme().font_regular, 12),
                                         bundle_version::BundleVersionLabel{game});
    w.world().resource_mut<games::GameLibrary>()->game_entry_mut(game).dev_client = games::DevClient{};
    w.frame();
    ASSERT_EQ(w.world().get<engine::ui::Text>(label)->paragraph.spans[0].text, "Development — local build");
    w.world().resource_mut<testing::LanguagePick>()->language = locale::Language::Fr;
    // The pick is applied in the first frame, before the version system runs but while the old
    // language is still active. If the system ran only then and went back to sleep, the English
    // text would stay; the second frame gives it the chance to translate again.
    w.frame();
    w.frame();
    EXPECT_EQ(w.world().get<engine::ui::Text>(label)->paragraph.spans[0].text, "Développement — build local");
}

// Padding counts digits, not characters: -42 becomes a sign and six digits, seven characters in
// all. Longer ids are not cut.
TEST(CopyId, the_public_id_is_six_digits_at_least_and_a_negative_one_keeps_its_sign) {
    // The large values guard the width of the arithmetic: 4294967295 does not fit a signed 32-bit
    // integer, nor does -2147483648 with its sign removed.
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {42, "000042"},
        {0, "000000"},
        {123456, "123456"},
        {1234567, "1234567"},
        {4294967295, "4294967295"},
        {-42, "-000042"},
        {-1234567, "-1234567"},
        {-2147483648, "-2147483648"},
    };
    for (const auto& [id, text] : cases) EXPECT_EQ(copy_id::public_id_text(id), text) << id;
}

// The copy button for id 000042: 23 px square at (600, 300), without its icon pieces.
Entity spawn_copy_button(OverlayWindow& w) {
    engine::ui::Style style;
    // Absolute placement fixes the square at 600 to 623 by 300 to 323, so the tests can point at
    // (610, 310) without asking the layout.
    style.position_type = engine::ui::PositionType::Absolute;
    style.left = engine::ui::px(600);
    style.top = engine::ui::px(300);
    style.width = engine::ui::px(23);
    style.height = engine::ui::px(23);
    return w.world().spawn(engine::ui::Node{style}, copy_id::CopyIdButton{"000042"}, engine::ui::Button{},
                           Interaction::None);
}

// Time moves only when the manual clock is advanced, so frames for presses and releases add
// nothing to the feedback. The second copy at 1000 ms must restart the 1200 ms: at 1100 ms after
// it the icon is still green, at 1250 ms it is not.
TEST(CopyId, a_click_copies_the_id_and_greens_the_icon_for_1_2_s_after_the_last_copy) {
    engine::ManualClock clock;
    auto clipboard = std::make_shared<engine::FakeClipboard>();
    OverlayWindow w([&](engine::App& app) {
        app.add_plugin(engine::TimePlugin(clock.clocks()));
        app.insert_non_send_resource(engine::SystemClipboard{clipboard});
        app.add_systems(engine::Update, copy_id::handle_copy_id_click);
        app.add_systems(engine::Update,
                        engine::system(copy_id::update_copy_id_icon).after(copy_id::handle_copy_id_click));
    });
    const Entity button = spawn_copy_button(w);
    std::vector<Entity> pieces;
    // Two pieces, with the colour read from the second, so that colouring just the first child
    // would not pass.
    for (int i = 0; i < 2; ++i) {
        pieces.push_back(w.world().spawn(engine::ui::Node{}, copy_id::CopyIdIconPiece{}, engine::ui::BorderColor{}));
        w.world().add_child(button, pieces.back());
    }
    // A child with a border colour but without the icon marker; it must keep its default colour
    // through all of this.
    const Entity other = w.world().spawn(engine::ui::Node{}, engine::ui::BorderColor{});
    w.world().add_child(button, other);
    auto colour = [&] { return w.world().get<engine::ui::BorderColor>(pieces[1])->color; };
    const UiTheme theme = w.theme();

    w.frame();
    EXPECT_EQ(colour(), theme.text_muted);
    w.point(610, 310);
    w.frame();
    EXPECT_EQ(colour(), theme.text) << "hovered";
    w.mouse().press(engine::MouseButton::Left);
    w.frame();
    EXPECT_EQ(clipboard->text, "000042");
    EXPECT_EQ(colour(), theme.success) << "in the frame of the click";
    w.release();
    clock.advance(1000ms);
    w.frame();
    w.mouse().press(engine::MouseButton::Left);  // a second copy 1 s after the first
    w.frame();
    w.release();
    clock.advance(1100ms);
    w.frame();
    EXPECT_EQ(colour(), theme.success) << "2.1 s after the first copy, 1.1 s after the second";
    clock.advance(150ms);
    w.frame();
    EXPECT_EQ(colour(), theme.text) << "the feedback is over; the pointer is still on it";
    EXPECT_FALSE(w.world().has<copy_id::CopyIdFeedback>(button));
    EXPECT_EQ(*w.world().get<engine::ui::BorderColor>(other), engine::ui::BorderColor{}) << "not an icon piece";

    engine::log::Capture capture;
    clipboard->fail_writes = true;
    // Clears the id left by the earlier copies; otherwise the check for an empty clipboard could
    // not tell a failed write from an old success.
    clipboard->text.reset();
    w.mouse().press(engine::MouseButton::Left);
    w.frame();
    w.release();
    EXPECT_FALSE(clipboard->text);
    EXPECT_EQ(colour(), theme.text) << "no feedback after a failed copy";
    EXPECT_TRUE(capture.contains_fragment(engine::log::Level::warning, "Failed to copy the public id: "));
    EXPECT_TRUE(capture.contains_fragment(engine::log::Level::warning,
                                          "Failed to copy the public id: the clipboard is held by another program"))
        << "the platform's reason";
}

// Here the icon system sleeps while its inputs are unchanged, yet must wake by itself when the
// feedback ends. The timer's elapsed time doubles as a probe: it grows only when the system runs,
// so a constant value shows it was asleep.
TEST(CopyId, a_sleeping_icon_ends_the_feedback_at_its_moment_and_is_not_run_in_between) {
    engine::ManualClock clock;
    auto clipboard = std::make_shared<engine::FakeClipboard>();
    OverlayWindow w([&](engine::App& app) {
        app.add_plugin(engine::TimePlugin(clock.clocks()));
        app.insert_non_send_resource(engine::SystemClipboard{clipboard});
        app.add_systems(engine::Update, copy_id::handle_copy_id_click);
        app.add_systems(engine::Update, engine::system(copy_id::update_copy_id_icon)
                                            .after(copy_id::handle_copy_id_click)
                                            .when_inputs_change());
    });
    const Entity button = spawn_copy_button(w);
    const Entity piece = w.world().spawn(engine::ui::Node{}, copy_id::CopyIdIconPiece{}, engine::ui::BorderColor{});
    w.world().add_child(button, piece);
    auto colour = [&] { return w.world().get<engine::ui::BorderColor>(piece)->color; };
    // Dereferences the feedback component directly, so it may be called only while the button
    // still has one.
    auto ticked = [&] { return w.world().get<copy_id::CopyIdFeedback>(button)->timer.elapsed(); };
    const UiTheme theme = w.theme();
    auto frame = [&] {
        clock.advance(100ms);
        w.frame();
    };

    w.point(610, 310);
    // Longer than the whole 1.2 s feedback: if the first tick took in the time since the system
    // last ran, the green would be over as soon as it began.
    for (int i = 0; i < 30; ++i) frame();  // 3 s with nothing to count
    w.mouse().press(engine::MouseButton::Left);
    frame();
    ASSERT_EQ(colour(), theme.success);
    EXPECT_EQ(ticked(), 100ms) << "the frame of the click, not the idle time before it";
    w.release();  // a frame of its own, the clock standing still
    ASSERT_EQ(ticked(), 100ms) << "a still frame adds nothing";
    // The click's frame counted 100 ms; these ten bring the clock to 1100 ms, just short of the
    // end, while the timer itself stays at 100 ms.
    for (int i = 0; i < 10; ++i) {
        frame();
        EXPECT_EQ(ticked(), 100ms) << "asleep until the feedback's end, frame " << i;
        EXPECT_EQ(colour(), theme.success);
    }
    // Reaches 1200 ms. The woken system has to make up for all the time it slept through: adding
    // only this frame's 100 ms would leave the timer at 200 ms and the icon green.
    frame();
    EXPECT_EQ(colour(), theme.text) << "1.2 s after the click, in that frame";
    EXPECT_FALSE(w.world().has<copy_id::CopyIdFeedback>(button));
}

}  // namespace
}  // namespace tovik::ui::login
