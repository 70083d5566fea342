// Headless pictures of the widgets: drawn by the software renderer on SDL's offscreen driver and
// written into the build tree (ui_screens/) for a person to look at. The checks only make sure
// each picture shows what it is named after, not how it looks pixel by pixel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/locale/plugin.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"
#include "ui/login/language_picker.hpp"
#include "ui/theme.hpp"
#include "ui/ui_plugin.hpp"
#include "ui/widgets/notifications.hpp"
#include "ui/widgets/password_toggle.hpp"
#include "ui/widgets/text_input_nodes.hpp"

namespace tovik::ui {
namespace {

namespace eui = engine::ui;
using engine::Entity;

// The launcher's UI plugins on an offscreen window, with frames run by hand through the loop. A
// test changes the world directly, then calls shot() to draw, save and inspect the result.
struct Screen {
    engine::App app;
    // Optional because the loop can only be made once the constructor body has added the plugins
    // and resources to the app.
    std::optional<engine::WindowLoop> loop;

    explicit Screen(locale::Language language = locale::Language::En, float width = 480) {
        engine::Window w;
        w.title = "widgets";
        w.resizable = false;
        w.decorations = false;
        // The tests read pixels at fixed coordinates that assume 480 × 420. The toast size test
        // asks for 800, so that the window does not limit a box of up to 500 px.
        w.resolution.width = width;
        w.resolution.height = 420;
        engine::WindowPlugin plugin(std::move(w));
        plugin.video_driver = "offscreen";
        // shot() reads the picture back through last_frame(), which depends on this.
        plugin.keep_last_frame = true;
        app.add_plugins(engine::default_window_plugins().set(std::move(plugin)));
        app.add_plugin(eui::UiPlugin{});
        // An absolute path from the build settings, so the pictures do not depend on the directory
        // the test is run from.
        app.insert_resource(AssetFolder{std::string(TOVIK_SOURCE_DIR) + "/assets"});
        app.add_plugin(locale::LocalePlugin{});
        app.add_plugin(LauncherUiPlugin{});
        app.world().spawn(eui::Camera2d{});
        // Set before the first frame, so that start-up already runs in the chosen language.
        app.world().resource_mut<locale::CurrentLanguage>()->language = language;
        loop.emplace(app);
        EXPECT_TRUE(loop->frame());  // start-up: the theme and the eye icons
        // Read after the first frame, as the theme is only ready once start-up has run.
        const Color bg = theme().background;
        app.insert_resource(engine::ClearColor{bg.r, bg.g, bg.b, 1});
    }
    // The loop was built on the app, so it ends first, while the app is still whole.
    ~Screen() { loop.reset(); }
    engine::World& world() { return app.world(); }
    const UiTheme& theme() { return *world().resource<UiTheme>(); }

    // A text box as the sign-in form builds one, 360 × 44 at (60, top).
    Entity spawn_input(const char* value, float top, TextInputMode mode) {
        const UiTheme& t = theme();
        TextInput input;
        input.set_text(value);
        input.placeholder = "E-mail";
        input.mode = mode;
        eui::Node node;
        node.style.position_type = eui::PositionType::Absolute;
        node.style.left = eui::px(60);
        node.style.top = eui::px(top);
        node.style.width = eui::px(360);
        node.style.height = eui::px(44);
        node.style.border = eui::Edges::all(1);
        Entity e = world().spawn(std::move(node), UiInput{}, std::move(input), PasswordReveal{}, eui::Interaction::None,
                                 eui::BackgroundColor{t.surface}, eui::BorderColor{t.border},
                                 eui::BorderRadius::all(t.radius));
        engine::CommandQueue queue;
        engine::Commands commands(&world(), &queue);
        commands.entity(e).with_children([&](engine::ChildBuilder& b) {
            const bool secret = mode == TextInputMode::Secret;
            // The text comes from the parameter, as input has been moved into the entity by now. A
            // secret box keeps 36 px free on the right for the eye: it spans x 60 to 420, so the
            // strip starts at about 384.
            spawn_input_internals(b, {t.font_regular, t.font_size_md}, t, value, t.text, secret ? 36.0f : 0.0f);
            if (secret) spawn_password_eye(b);
        });
        queue.apply(world());
        return e;
    }

    // Runs the given number of frames, saves the last one as a PNG and returns a reference to the
    // renderer's own picture. A caller that compares two shots has to copy the first before it
    // takes the second.
    const engine::RgbaImage& shot(const std::string& name, int frames = 3) {
        for (int i = 0; i < frames; ++i) EXPECT_TRUE(loop->frame());
        const auto& frame = world().resource<engine::Renderer>()->last_frame();
        EXPECT_TRUE(frame.has_value());
        const std::filesystem::path dir = std::filesystem::path(TOVIK_BINARY_DIR) / "ui_screens";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(engine::write_png((dir / (name + ".png")).string(), *frame));
        return *frame;
    }
};

// Pixels in the box that differ from the box's colour: where something was drawn.
int drawn_pixels(const engine::RgbaImage& img, int x0, int y0, int x1, int y1) {
    // The top left pixel is the reference, so the box must start on plain background. If it
    // started on a glyph, the background would be counted as drawn.
    const std::uint8_t* ref = img.at(static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0));
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = img.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            // Sums the differences of red, green and blue and ignores alpha. A shift of 10 in each
            // channel gives 30 and is not counted, while 11 in each gives 33 and is.
            if (std::abs(p[0] - ref[0]) + std::abs(p[1] - ref[1]) + std::abs(p[2] - ref[2]) > 30) ++n;
        }
    return n;
}

TEST(Screenshots, text_input_focused_with_a_selection) {
    Screen s;
    const Entity e = s.spawn_input("player@example.com", 60, TextInputMode::Lowercase);
    s.world().insert(e, InputFocused{});
    auto* input = s.world().get_mut<TextInput>(e);
    // Offsets 7 to 13 select "exampl": the @ is at 6, and the final e of "example", at 13, stays
    // outside.
    input->cursor = 13;
    input->selection_anchor = 7;
    s.world().get_mut<eui::BorderColor>(e)->color = s.theme().border_focus;
    const auto& img = s.shot("text_input_focused_selection");
    // The highlight is a gold-tinted block in the text row.
    int gold = 0;
    // The scanned area lies well inside the input, which covers x 60 to 420 and y 60 to 104, so
    // the focus border is not counted as highlight.
    for (std::uint32_t y = 70; y < 94; ++y)
        for (std::uint32_t x = 80; x < 400; ++x) {
            const std::uint8_t* p = img.at(x, y);
            // Neutral greys have equal channels and fail this, so plain light text on a dark
            // ground does not count.
            if (p[0] > p[2] + 25 && p[1] > p[2]) ++gold;
        }
    EXPECT_GT(gold, 100);
}

TEST(Screenshots, password_hidden_and_revealed) {
    Screen s;
    const Entity e = s.spawn_input("hunter2!", 60, TextInputMode::Secret);
    // Held by value, since the next shot replaces the renderer's picture.
    const auto hidden = s.shot("password_hidden");
    s.world().get_mut<PasswordReveal>(e)->value = true;
    const auto revealed = s.shot("password_revealed");
    EXPECT_GT(drawn_pixels(hidden, 70, 62, 380, 102), 30);
    EXPECT_GT(drawn_pixels(revealed, 70, 62, 380, 102), 30);
    // Both pictures pass the counts above even if the switch does nothing; only this comparison
    // shows that revealing changed the screen.
    EXPECT_NE(hidden.pixels, revealed.pixels);
    // The eye sits in the right-hand strip.
    EXPECT_GT(drawn_pixels(hidden, 384, 64, 416, 100), 10);
}

TEST(Screenshots, a_toast_of_each_kind) {
    for (auto [kind, name] :
         {std::pair{NotificationType::Success, "toast_success"}, std::pair{NotificationType::Error, "toast_error"},
          std::pair{NotificationType::Info, "toast_info"}}) {
        // A new screen for each kind, so no earlier toast is left in the picture.
        Screen s;
        s.world().resource_mut<NotificationQueue>()->push(
            {"The login server cannot be reached at the moment. Trying again in a few seconds.", 10.0f, kind});
        const auto& img = s.shot(name);
        // Inside the box's left padding the kind's background shows: its strongest channel names it.
        const std::uint8_t* p = img.at(20, 210);
        // Ties go to the earlier channel, so a grey pixel counts as red. Success and info
        // therefore pass only if green or blue really stands above red.
        const int strongest = p[0] >= p[1] && p[0] >= p[2] ? 0 : (p[1] >= p[2] ? 1 : 2);
        const int expected = kind == NotificationType::Error ? 0 : (kind == NotificationType::Success ? 1 : 2);
        EXPECT_EQ(strongest, expected) << name;
        EXPECT_GT(drawn_pixels(img, 0, 0, 480, 420), 5000) << name;
    }
}

// The toast's box: at least 300 px wide for a short text, at most 500 px with a long one wrapped
// at word boundaries inside it.
TEST(Screenshots, toast_box_keeps_between_300_and_500_px_and_wraps_long_text) {
    Screen s(locale::Language::En, 800);
    auto box_of_toast = [&] {
        // Returns from the first match: the box is the first child of the notification's root.
        // With no toast on screen the default entity comes back.
        for (auto [root, children] :
             engine::Query<Entity, const engine::Children, engine::With<Notification>>(s.world()))
            return children[0];
        return Entity{};
    };
    s.world().resource_mut<NotificationQueue>()->push({"Saved", 10.0f, NotificationType::Success});
    s.shot("toast_short");
    // Looked up after the shot, because the box has a computed size only once frames have run.
    const Entity short_box = box_of_toast();
    EXPECT_GE(s.world().get<eui::ComputedNode>(short_box)->logical_size().x, 300.0f);

    s.world().resource_mut<NotificationQueue>()->push(
        {"The login server cannot be reached at the moment. The launcher keeps trying every fifteen seconds "
         "and signs you in as soon as it answers.",
         10.0f, NotificationType::Info});
    s.shot("toast_long");
    const Entity long_box = box_of_toast();
    // Makes sure the query now finds the second toast; otherwise the width limit would be checked
    // on the short one.
    ASSERT_NE(long_box, short_box);
    EXPECT_LE(s.world().get<eui::ComputedNode>(long_box)->logical_size().x, 500.0f);
    const Entity text = (*s.world().get<engine::Children>(long_box))[0];
    const auto& layout = s.world().get<eui::ComputedText>(text)->layout;
    EXPECT_GE(layout.lines.size(), 3u);
    // The limit works out at 432.5 px, the last half pixel being tolerance, so each line has to
    // end inside the box and not merely within its 500 px.
    for (const auto& line : layout.lines) EXPECT_LE(line.width, 500.0f - 64.0f - 4.0f + 0.5f);
}

TEST(Screenshots, language_picker_in_english_and_japanese) {
    for (auto [language, name] : {std::pair{locale::Language::En, "language_picker_en"},
                                  std::pair{locale::Language::Ja, "language_picker_ja"}}) {
        Screen s(language);
        engine::CommandQueue queue;
        engine::Commands commands(&s.world(), &queue);
        auto& cjk = *s.world().resource_mut<CjkFont>();
        // Loaded before the picker is spawned, which takes the font as an argument, and in the
        // English run as well as the Japanese one.
        const auto font = load_cjk_font(cjk, *s.world().resource_mut<eui::Fonts>());
        spawn_language_picker(commands, s.theme(), language, font);
        queue.apply(s.world());
        const auto& img = s.shot(name);
        // The area holds 320 × 300 = 96000 pixels, so about one in a hundred has to differ from
        // its corner. An empty picture fails, while the wording and layout are left to the person
        // looking.
        EXPECT_GT(drawn_pixels(img, 80, 60, 400, 360), 1000) << name;
    }
}

}  // namespace
}  // namespace tovik::ui
