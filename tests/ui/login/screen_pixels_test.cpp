// The whole login screen in a 1280 x 720 window on SDL's offscreen driver, drawn by the software
// renderer with the real fonts: the laid-out rectangles of its nodes against the screen's numbers,
// and pictures of every form (ui_pixels/login_*.png in the build tree) for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "core/config/resources.hpp"
#include "core/fonts/cjk_font.hpp"
#include "core/locale/plugin.hpp"
#include "core/shell/tray.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/plugin.hpp"
#include "engine/window/renderer.hpp"
#include "games/plugin.hpp"
#include "platform/fake/memory_credential_store.hpp"
#include "states/states.hpp"
#include "tests/ui/login/login_window.hpp"
#include "tests/ui/login/pixel_fixture.hpp"
#include "ui/login/code_input.hpp"
#include "ui/login/forms.hpp"
#include "ui/login/initial_load.hpp"
#include "ui/login/language_picker.hpp"
#include "ui/login/plugin.hpp"
#include "ui/login/title_bar.hpp"
#include "ui/ui_plugin.hpp"
#include "ui/widgets/buttons.hpp"

namespace tovik::ui::login {
namespace {

using namespace engine;
using namespace engine::ui;
using testing::LoginWindow;

// Left, top, width and height in logical pixels. drawn_pixels uses the same numbers as image
// coordinates, so the tests rely on one logical pixel being one pixel of the picture.
struct Rect {
    float x, y, w, h;
};
// NaN cannot clash with a real coordinate, 0 included. It is unequal even to itself, so it has to
// be recognised with std::isnan and not with ==.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();

// One line of the table. The name serves only as a label in the output and in failure messages;
// the entity decides what is measured.
struct Row {
    std::string node;
    Entity entity;
    Rect expected;  // kAny where the screen gives no number
};

// Prints the table, writes it next to the pictures, and checks every given number to 0.05 px.
void check_table(LoginWindow& w, const std::string& name, const std::vector<Row>& rows) {
    std::ostringstream table;
    table << std::fixed << std::setprecision(1) << "node | x | y | width | height\n";
    for (const Row& r : rows) {
        const ComputedNode* box = w.world().get<ComputedNode>(r.entity);
        // A node without a box fails the test but not the table: the remaining rows are still
        // measured, printed and written.
        if (!box) {
            ADD_FAILURE() << r.node << " has no computed box";
            continue;
        }
        const Rect got{box->position.x, box->position.y, box->logical_size().x, box->logical_size().y};
        // The row is written before anything is compared, so the table shows the measured values
        // of failing rows and of the numbers left open too. It rounds to one decimal, while the
        // checks below use the unrounded values.
        table << r.node << " | " << got.x << " | " << got.y << " | " << got.w << " | " << got.h << "\n";
        const float want[4] = {r.expected.x, r.expected.y, r.expected.w, r.expected.h};
        const float have[4] = {got.x, got.y, got.w, got.h};
        const char* what[4] = {"x", "y", "width", "height"};
        // Open values must be skipped before the comparison: a comparison with NaN is never true,
        // so EXPECT_NEAR would fail for them.
        for (int i = 0; i < 4; ++i)
            if (!std::isnan(want[i])) {
                EXPECT_NEAR(have[i], want[i], 0.05f) << r.node << " " << what[i];
            }
    }
    std::cout << "--- " << name << "\n" << table.str();
    const auto dir = std::filesystem::path(TOVIK_BINARY_DIR) / "ui_pixels";
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement. A
    // table left by an earlier run under the same name is overwritten, hence two calls need
    // different names.
    std::ofstream(dir / (name + ".txt")) << table.str();
}

// Pixels that differ from the colour at (x0, y0) within the rectangle: something is drawn there.
int drawn_pixels(const RgbaImage& img, Rect r) {
    // The top left pixel is taken as the background. The rectangle must therefore start inside the
    // image and on a spot where nothing is drawn; if a glyph covered that pixel, the plain
    // background would be counted instead.
    const std::uint8_t* bg = img.at(static_cast<std::uint32_t>(r.x), static_cast<std::uint32_t>(r.y));
    int n = 0;
    // Coordinates are stepped as floats and cut to whole pixels. A box at y 224.2 with height 28.8
    // ends at 253, so y runs from 224.2 to 252.2 and reads the 29 rows 224 to 252. The rectangle
    // has to lie within the image, since no bound is checked here.
    for (float y = r.y; y < r.y + r.h; ++y)
        for (float x = r.x; x < r.x + r.w; ++x) {
            const std::uint8_t* p = img.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            // The differences of red, green and blue are added up and alpha is ignored. A pixel
            // that is off by 20 in each channel sums to 60 and does not count; 21 in each gives 63
            // and does.
            if (std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 60) ++n;
        }
    return n;
}

// Dereferences the box unchecked, so the entity must already have been laid out. check_table is
// the one that copes with a missing box.
Rect box_of(LoginWindow& w, Entity e) {
    const ComputedNode& b = *w.world().get<ComputedNode>(e);
    return {b.position.x, b.position.y, b.logical_size().x, b.logical_size().y};
}

// Nodes without a marker of their own are reached by child index. Adding or reordering children of
// the root, the sidebar, the title bar or the logo block therefore changes which nodes are
// measured.
TEST(LoginScreenLayout, whole_screen_against_its_numbers) {
    LoginWindow w;
    const Entity root = w.one<LoginScreen>();
    const Entity sidebar = w.child(root, 0);
    const Entity logo_block = w.one<site_link::SiteLogoLink>();
    const Entity title_bar = w.child(root, 2);
    const Entity title_overlay = w.child(title_bar, 1);
    const Entity title_text = w.child(w.child(title_overlay, 0), 0);
    const Entity group = w.child(title_bar, 3);
    const Entity form = w.one<screen::FormContainer>();
    const Entity password_group = w.one<PasswordFieldGroup>();
    Entity submit = Entity::null();
    // Several nodes carry a LoginAction, so the submit button is picked by its value. If none
    // matches, the entity stays null.
    for (auto [e, a] : Query<Entity, const LoginAction>(w.world()))
        if (a == LoginAction::SubmitCredentials) submit = e;

    // Above the sign-in area: 32 padding, 8 spacer, 72 logo + 8, 38.4 title, 8 + 1 + 8 divider,
    // 16.8 tagline, 32 margin: the area starts at 224.2.
    constexpr float kArea = 224.2f;
    // The width of the text depends on the font, so it is measured first and the expected left
    // edge is worked out from it: a text 125 wide would have to start at 355 + (925 - 125) / 2 =
    // 755.
    const float title_w = box_of(w, title_text).w;
    // The columns follow from a few sums. The sidebar's 355 less 32 on both sides leaves 291, and
    // the 72 px logo starts at 32 + (291 - 72) / 2 = 141.5. In the form, the password group is
    // 20.8 + 48 + 16 - 8 + 20.8 + 8 = 105.6 high, so it ends at 137.6 + 105.6 = 243.2 and the
    // submit button follows 8 px lower, at 251.2. A change to one height moves the rows beneath
    // it.
    check_table(
        w, "login_layout_sign_in",
        {
            {"LoginScreen", root, {0, 0, 1280, 720}},
            {"sidebar", sidebar, {0, 0, 355, 720}},
            {"sidebar spacer", w.child(sidebar, 0), {32, 32, 291, 8}},
            {"site logo block", logo_block, {kAny, 40, kAny, 72 + 8 + 38.4f + 17 + 16.8f}},
            {"site logo image", w.child(logo_block, 0), {141.5f, 40, 72, 72}},
            {"site title", w.child(logo_block, 1), {kAny, 120, kAny, 38.4f}},
            {"site divider", w.child(logo_block, 2), {kAny, 166.4f, kAny, 1}},
            {"site tagline", w.child(logo_block, 3), {kAny, 175.4f, kAny, 16.8f}},
            {"SidebarContentWrapper", w.one<screen::SidebarContentWrapper>(), {32, kArea, 291, 720 - 32 - kArea}},
            {"BackgroundImageContainer", w.one<BackgroundImageContainer>(), {355, 0, 925, 720}},
            {"title bar", title_bar, {0, 0, 1280, 32}},
            {"TitleBarDragArea", w.one<screen::TitleBarDragArea>(), {0, 0, 1280, 32}},
            {"title overlay", title_overlay, {355, 0, 925, 32}},
            {"title text (centred on the pane)", title_text, {355 + (925 - title_w) / 2, kAny, kAny, 16.8f}},
            {"BackButton (hidden)", w.one<BackButton>(), {0, 0, 46, 32}},
            {"window buttons", group, {1142, 0, 138, 32}},
            {"LanguageButton", w.one<LanguageButton>(), {1142, 0, 46, 32}},
            {"globe icon", w.child(w.one<LanguageButton>(), 0), {1156, 7, 18, 18}},
            {"MinimizeButton", w.one<screen::MinimizeButton>(), {1188, 0, 46, 32}},
            {"CloseButton", w.one<screen::CloseButton>(), {1234, 0, 46, 32}},
            {"FormContainer", form, {32, kArea, 291, kAny}},
            {"AuthFormTitle", w.one<AuthFormTitle>(), {32, kArea, kAny, 28.8f}},
            {"e-mail label", w.child(form, 1), {32, kArea + 52.8f, kAny, 16.8f}},
            {"EmailInput", w.one<screen::EmailInput>(), {32, kArea + 73.6f, 291, 48}},
            {"PasswordFieldGroup", password_group, {32, kArea + 137.6f, 291, 20.8f + 48 + 16 - 8 + 20.8f + 8}},
            {"PasswordInput", w.one<PasswordInput>(), {32, kArea + 158.4f, 291, 48}},
            {"ForgotPasswordLink (right-aligned)", w.one<ForgotPasswordLink>(), {kAny, kArea + 214.4f, kAny, 20.8f}},
            {"submit button", submit, {32, kArea + 251.2f, 291, 48}},
            {"KeepLoginCheckbox", w.one<screen::KeepLoginCheckbox>(), {32, kArea + 315.2f, kAny, 18}},
            {"AuthModeLink", w.one<AuthModeLink>(), {32, kArea + 349.2f, 291, 25.8f}},
        });
    // The link's width varies with its text, so its right edge is checked instead of its left one:
    // 32 + 291 = 323.
    const Rect forgot = box_of(w, w.one<ForgotPasswordLink>());
    EXPECT_NEAR(forgot.x + forgot.w, 323, 0.05f) << "the forgot link ends at the column's right edge";
    // The block's width is not fixed either, so its centre is compared with half of the sidebar's
    // 355, and the divider with 0.7 of the width just measured.
    const Rect logo = box_of(w, logo_block);
    EXPECT_NEAR(logo.x + logo.w / 2, 177.5f, 0.05f) << "the logo block is centred in the sidebar";
    EXPECT_NEAR(box_of(w, w.child(logo_block, 2)).w, 0.7f * logo.w, 0.05f);
    // The hidden button still has its 46 x 32 box in the table above, so its size cannot tell
    // whether it is shown. This flag can.
    EXPECT_FALSE(w.world().get<ComputedNode>(w.one<BackButton>())->visible);
}

// The session goes in through the callback because the sidebar's content is chosen while the
// screen is being built. The nickname brings up quick access, and the token keeps it there when
// the e-mail state is entered.
TEST(LoginScreenLayout, quick_access_is_centred_in_the_whole_sidebar) {
    LoginWindow w(locale::Language::En, [](App& app) {
        SessionData session;
        session.nickname = "Kestrel";
        session.refresh_token = base::SecretString("rt-stored");
        app.insert_resource(std::move(session));
    });
    const Entity button = w.one<QuickAccessButton>();
    const Entity wrapper = w.parent(button);
    const Entity link = w.one<SwitchAccountLink>();
    // The block (56 button, 8 + 25.8 link) in the wrapper's 463.8 - 192.2 px above its padding.
    constexpr float kBlock = 56 + 8 + 25.8f;
    // With numbers: the block is 89.8 high, the room above the padding is 463.8 - 192.2 = 271.6,
    // and so the button starts at 224.2 + (271.6 - 89.8) / 2 = 315.1.
    constexpr float kTop = 224.2f + (463.8f - 192.2f - kBlock) / 2;
    check_table(w, "login_layout_quick_access",
                {
                    {"quick-access wrapper", wrapper, {32, 224.2f, 291, 463.8f}},
                    {"QuickAccessButton", button, {32, kTop, 291, 56}},
                    {"person icon", w.child(button, 0), {kAny, kTop + 18, 20, 20}},
                    {"SwitchAccountLink", link, {32, kTop + 56 + 8, 291, 25.8f}},
                });
    // The wrapper starts at 224.2, which is 192.2 below the sidebar's top padding of 32. The same
    // amount as bottom padding cancels that offset, and this is what moves the block up to the
    // middle of the sidebar.
    EXPECT_FLOAT_EQ(w.world().get<Node>(wrapper)->style.padding.bottom, 192.2f);
    // Centred in the sidebar's full height, as if the logo above took no room.
    const Rect b = box_of(w, button);
    // Both sides come to 360: 315.1 + 44.9 on the left, 32 + 328 on the right.
    EXPECT_NEAR(b.y + kBlock / 2, 32 + (720 - 64) / 2.0f, 0.05f);
    w.shot("login_quick_access");
}

TEST(LoginScreenLayout, code_reset_and_create_forms) {
    struct Case {
        LoginState state;
        const char* name;
        float top;     // where the form starts
        float bottom;  // the lowest its end may lie
        float label;   // the code label's distance from the form's top: the title and its gap
    };
    // The reset-password form holds the code and the new password together; with the small gap
    // under each block it still fits the 463.8 px sign-in area, so its submit button is whole.
    for (const Case& c : {Case{LoginState::AwaitingCode, "login_layout_code", 224.2f, 688.05f, 52.8f},
                          Case{LoginState::ResetPassword, "login_layout_reset_password", 224.2f, 688.05f, 36.8f},
                          Case{LoginState::CreatePassword, "login_layout_create_password", 224.2f, 688.05f, 52.8f}}) {
        SCOPED_TRACE(c.name);
        LoginWindow w;
        // The window opens on the sign-in form, so the form measured below is one that has
        // replaced another. A new window for each case keeps the cases independent.
        w.enter(c.state);
        const Entity form = w.one<screen::FormContainer>();
        std::vector<Row> rows{{"FormContainer", form, {32, c.top, 291, kAny}},
                              {"title", w.child(form, 0), {32, c.top, kAny, 28.8f}},
                              {"BackButton (shown)", w.one<BackButton>(), {0, 0, 46, 32}}};
        // The create-password form has no code part, so its label distance in the case list is not
        // used.
        if (c.state != LoginState::CreatePassword) {
            // The distance is the 28.8 title plus the gap below it: 24 in the code form makes
            // 52.8, 8 in the reset form makes 36.8. The boxes begin 24.8 below the label's top,
            // which is its own 16.8 and another 8.
            rows.push_back({"code label", w.child(form, 1), {32, c.top + c.label, kAny, 16.8f}});
            rows.push_back({"CodeBoxRow", w.one<CodeBoxRow>(), {32, c.top + c.label + 24.8f, 291, kAny}});
            rows.push_back({"CodeTimerMarker", w.one<CodeTimerMarker>(), {32, kAny, 291, 19.2f}});
            // The six boxes in reading order: six 48 px boxes and five 8 px gaps are wider than the
            // 291 px column, so the boxes shrink alike and fill the row from edge to edge.
            constexpr float kBoxWidth = (291.0f - 5 * 8.0f) / 6.0f;
            const Entity row = w.one<CodeBoxRow>();
            const Children& boxes = *w.world().get<Children>(row);
            // A wrong count does not stop the test. The loop runs over the boxes that exist, so it
            // cannot read past the list.
            EXPECT_EQ(boxes.size(), kCodeLength);
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const Entity box = boxes[i];
                // The row is one run of boxes to the layout but two groups by marker: boxes 0 to 2
                // carry the first, boxes 3 to 5 the second.
                EXPECT_EQ(w.world().has<CodeInputFirst>(box), i < 3) << i;
                EXPECT_EQ(w.world().has<CodeInputSecond>(box), i >= 3) << i;
                // A box is (291 - 40) / 6 = 41.83 wide, so box 5 starts at 32 + 5 * 49.83 = 281.17
                // and ends at 323, the right edge of the column.
                const float x = 32 + static_cast<float>(i) * (kBoxWidth + 8);
                rows.push_back({"code box " + std::to_string(i), box, {x, c.top + c.label + 24.8f, kBoxWidth, 56}});
                const Rect r = box_of(w, box);
                EXPECT_GE(r.x, 32 - 0.05f) << i;
                EXPECT_LE(r.x + r.w, 323 + 0.05f) << i;
            }
        }
        if (c.state != LoginState::AwaitingCode) {
            rows.push_back({"PasswordInput", w.one<PasswordInput>(), {32, kAny, 291, 48}});
            rows.push_back({"PasswordConfirmInput", w.one<PasswordConfirmInput>(), {32, kAny, 291, 48}});
        }
        check_table(w, c.name, rows);
        EXPECT_TRUE(w.world().get<ComputedNode>(w.one<BackButton>())->visible);
        // Everything fits above the sidebar's bottom padding, but for the overflow above.
        const Rect f = box_of(w, form);
        // The limit of 688.05 is the window's 720 less the sidebar's bottom padding of 32, plus
        // the 0.05 tolerance used for the tables.
        EXPECT_LE(f.y + f.h, c.bottom);
    }
}

TEST(LoginScreenPictures, every_form_is_drawn) {
    struct Case {
        // Empty stands for the form the window opens with, for which no state is entered.
        std::optional<LoginState> state;
        const char* name;
    };
    for (const Case& c : {Case{std::nullopt, "login_sign_in"}, Case{LoginState::AwaitingCode, "login_code"},
                          Case{LoginState::ResetPassword, "login_reset_password"},
                          Case{LoginState::CreatePassword, "login_create_password"}}) {
        SCOPED_TRACE(c.name);
        LoginWindow w;
        if (c.state) w.enter(*c.state);
        const RgbaImage& img = w.shot(c.name);
        const Rect form = box_of(w, w.one<screen::FormContainer>());
        // A rectangle filled with a single colour counts 0 whatever the colour is, so passing the
        // threshold means that something stands out from the background.
        EXPECT_GT(drawn_pixels(img, form), 2000) << "the form's texts and boxes";
        EXPECT_GT(drawn_pixels(img, box_of(w, w.one<site_link::SiteLogoLink>())), 500) << "the site logo";
        // The sidebar's colour beside the form, the pane's on the right.
        const std::uint8_t* side = img.at(10, 700);
        EXPECT_NEAR(side[0], 31, 3);
        const std::uint8_t* pane = img.at(900, 700);
        EXPECT_NEAR(pane[2], 20, 3);
        // The submit button, filled with the disabled accent: every form starts empty, so none can
        // be sent yet.
        Entity submit = Entity::null();
        // The loop keeps the last match, so it relies on the screen showing a single primary
        // button.
        for (Entity e : Query<Entity, With<PrimaryButton>>(w.world())) submit = e;
        const Rect s = box_of(w, submit);
        // Samples the fill 4 px in from the left edge and half way down the 48 px height.
        const std::uint8_t* accent = img.at(static_cast<std::uint32_t>(s.x + 4), static_cast<std::uint32_t>(s.y + 24));
        EXPECT_NEAR(accent[0], 0x7A, 4);
        EXPECT_NEAR(accent[1], 0x64, 4);
    }
}

TEST(LoginScreenPictures, sign_in_form_in_every_language) {
    struct Case {
        locale::Language language;
        const char* name;
        // Null where the exact wording is not pinned; for those languages the test asks only that
        // the title is not the English one.
        const char* title;
    };
    for (const Case& c : {Case{locale::Language::En, "login_sign_in_en", "Sign in"},
                          Case{locale::Language::PtBr, "login_sign_in_pt_br", nullptr},
                          Case{locale::Language::Es, "login_sign_in_es", nullptr},
                          Case{locale::Language::Fr, "login_sign_in_fr", nullptr},
                          Case{locale::Language::Nl, "login_sign_in_nl", nullptr},
                          Case{locale::Language::Ja, "login_sign_in_ja", nullptr}}) {
        SCOPED_TRACE(c.name);
        LoginWindow w(c.language);
        const Entity title = w.one<AuthFormTitle>();
        const TextSpan& span = w.world().get<Text>(title)->paragraph.spans[0];
        if (c.title) {
            EXPECT_EQ(span.text, c.title);
        }
        if (c.language != locale::Language::En) {
            // A language that fell back to the English text would be caught here.
            EXPECT_NE(span.text, "Sign in");
        }
        const RgbaImage& img = w.shot(c.name);
        EXPECT_GT(drawn_pixels(img, box_of(w, title)), 80) << "the title's glyphs are drawn";
        if (c.language == locale::Language::Ja) {
            const auto cjk = w.world().resource<CjkFont>()->handle;
            // Guards the dereference below. ASSERT leaves the whole test and not just this turn of
            // the loop, so Japanese comes last in the list, after the other languages have been
            // checked.
            ASSERT_TRUE(cjk) << "a Japanese font is installed on the build machine";
            // The pixel count cannot prove this, because placeholder boxes for missing glyphs
            // could count as drawn pixels too.
            EXPECT_EQ(span.font, *cjk) << "the Japanese title is set in the Japanese font";
        }
    }
}

}  // namespace
}  // namespace tovik::ui::login
