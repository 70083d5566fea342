/*
 * Builds the login screen's tree, draws its three small images in code and starts the worker that
 * delivers the background picture. spawn_login_screen leads: it stores the images, opens the
 * channel to the worker, keeps the receiving end in BackgroundImageLoader and then queues the
 * tree, whose sidebar holds either quick access or the sign-in form. The sidebar's upper heights
 * exist twice, as styles and as the sum in quick_access_bottom_padding, and the two must change
 * together. Cleanup removes the tree alone; the loader stays and carries its finished games over
 * to the next visit.
 */
#include "ui/login/screen.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "base/utf8.hpp"
#include "core/locale/plugin.hpp"
#include "ui/components.hpp"
#include "ui/login/forms.hpp"
#include "ui/login/game_panel.hpp"
#include "ui/login/title_bar.hpp"

namespace tovik::ui::login {

using engine::ChildBuilder;
using engine::ui::AlignItems;
using engine::ui::AlignSelf;
using engine::ui::BackgroundColor;
using engine::ui::BorderColor;
using engine::ui::BorderRadius;
using engine::ui::Edges;
using engine::ui::FlexDirection;
using engine::ui::Interaction;
using engine::ui::JustifyContent;
using engine::ui::JustifyText;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::px;
using engine::ui::Style;
using engine::ui::Text;

namespace {

// Each pixel is sampled at 4 x 4 points; its alpha is the covered share, rounded down.
constexpr std::array<float, 4> kSampleOffsets{0.125f, 0.375f, 0.625f, 0.875f};

template <class Covers>
std::vector<std::uint8_t> rasterise(std::uint32_t width, std::uint32_t height, Covers covers) {
    std::vector<std::uint8_t> rgba;
    // The cast comes first so that the whole product is computed in std::size_t and not in 32
    // bits.
    rgba.reserve(std::size_t{width} * height * 4);
    for (std::uint32_t row = 0; row < height; ++row) {
        for (std::uint32_t col = 0; col < width; ++col) {
            unsigned covered = 0;
            for (float b : kSampleOffsets)
                for (float a : kSampleOffsets)
                    if (covers(static_cast<float>(col) + a, static_cast<float>(row) + b)) ++covered;
            // With 8 of 16 samples hit the alpha is 2040 / 16 = 127; all 16 give exactly 255, so
            // the cast to a byte never overflows.
            rgba.insert(rgba.end(), {255, 255, 255, static_cast<std::uint8_t>(covered * 255 / 16)});
        }
    }
    return rgba;
}

// Maps the pixel position to u and v from -1 to 1 around the centre, then tests one stroke after
// another. The value w is half a stroke's width: 0.075 of the 36 px half size is 2.7 px, so a line
// is about 5.4 px wide here and about 1.35 px when shown at 18 x 18.
bool globe_covers(float x, float y) {
    const float size = static_cast<float>(kGlobeIconSize);
    const float u = 2.0f * x / size - 1.0f;
    const float v = 2.0f * y / size - 1.0f;
    const float r = std::sqrt(u * u + v * v);
    constexpr float R = 0.86f;
    constexpr float w = 0.075f;
    // The rim must be tested before the outside is rejected: its stroke reaches from 0.785 to
    // 0.935, and the next test alone would cut off everything from 0.86 outwards.
    if (std::fabs(r - R) < w) return true;
    if (r >= R) return false;
    // The equator, the two parallels at 0.45 above and below it, and the middle meridian. Points
    // with u near 0 leave here, so k below is at least 0.075 / 0.4 = 0.1875 and the divisions by
    // it are sound.
    if (std::fabs(v) < w || std::fabs(std::fabs(v) - 0.45f) < w || std::fabs(u) < w) return true;
    // The side meridians: an ellipse, hit by its first-order distance so the stroke keeps one width.
    const float k = std::sqrt((u / 0.4f) * (u / 0.4f) + (v / 0.86f) * (v / 0.86f));
    // The gradient of k, with 0.16 and 0.7396 as the squares of the half axes 0.4 and 0.86.
    // Dividing the error in k by its length turns it into a distance: for u = 0.45 and v = 0 the
    // formula gives 0.125 / 2.5 = 0.05, the true gap to the ellipse.
    const float gu = u / (0.16f * k);
    const float gv = v / (0.7396f * k);
    const float g = std::sqrt(gu * gu + gv * gv);
    return std::fabs(k - 1.0f) / std::max(g, 0.0001f) < w;
}

// Both tab pieces share the diagonal from (88, 0) to (0, 192), measured in steps of 4 px so the
// two images meet without a seam.
float diagonal_steps(float y) { return (1.0f - y / static_cast<float>(kTabImageHeight)) * 22.0f; }

// Covers what lies left of the diagonal. Halfway down, at y = 96, the diagonal stands at 11 steps,
// so x up to 44 is filled. The comparison is strict because the edge piece takes the points on the
// line itself.
bool tab_fill_covers(float x, float y) { return (x / static_cast<float>(kTabFillWidth)) * 22.0f < diagonal_steps(y); }

// A stripe 7 steps (28 px) wide that starts on the diagonal. In the top row it runs from step 22
// to 29, which is the full 116 px of the image; widening it needs a wider kTabEdgeWidth as well.
bool tab_edge_covers(float x, float y) {
    const float e = diagonal_steps(y);
    const float u = (x / static_cast<float>(kTabEdgeWidth)) * 29.0f;
    return e <= u && u < e + 7.0f;
}

engine::ui::ImageHandle add_image(engine::ui::Images& images, std::uint32_t w, std::uint32_t h,
                                  std::vector<std::uint8_t> rgba) {
    // The size always matches the pixels, so the store cannot refuse them.
    return images.from_rgba(w, h, std::move(rgba)).value();
}

Style column() {
    Style s;
    s.flex_direction = FlexDirection::Column;
    return s;
}

// The logo's size, the margins, the divider and the two text sizes are all counted in
// quick_access_bottom_padding. A change to one of them here moves the quick-access block off
// centre unless the sum follows.
void build_site_logo(ChildBuilder& sidebar, const UiTheme& theme) {
    Style block = column();
    block.align_items = AlignItems::Center;
    block.align_self = AlignSelf::Center;
    block.margin.bottom = theme.spacing_xl;
    Style logo;
    logo.width = px(72);
    logo.height = px(72);
    logo.margin.bottom = theme.spacing_sm;
    Style divider;
    divider.width = percent(70);
    divider.height = px(1);
    divider.margin.top = theme.spacing_sm;
    divider.margin.bottom = theme.spacing_sm;

    // The button components sit on the block as a whole, not on the picture, so the title and
    // tagline belong to the same link.
    sidebar.spawn(Node{block}, site_link::SiteLogoLink{}, engine::ui::Button{}, Interaction::None)
        .with_children([&](ChildBuilder& b) {
            b.spawn(Node{logo}, engine::ui::UiImage{theme.logo, engine::ui::Color{1, 1, 1, 1}});
            Text title("Tovik Launcher", theme.font_bold, theme.font_size_xxl, theme.text);
            title.paragraph.justify = JustifyText::Center;
            b.spawn(Node{}, std::move(title));
            b.spawn(Node{divider}, BackgroundColor{theme.text_secondary});
            Text tagline("I N T E R A C T I V E", theme.font_regular, theme.font_size_sm, theme.text_secondary);
            tagline.paragraph.justify = JustifyText::Center;
            b.spawn(Node{}, std::move(tagline));
        });
}

void build_quick_access(ChildBuilder& area, const UiTheme& theme, const std::string& nickname) {
    Style wrapper = column();
    wrapper.width = percent(100);
    wrapper.flex_grow = 1;
    wrapper.justify_content = JustifyContent::Center;
    // The wrapper fills the area below the logo block. Padding its foot by the height p above the
    // area leaves H - 2p of a content height H to centre in, starting at p, so the middle falls on
    // H / 2.
    wrapper.padding.bottom = quick_access_bottom_padding(theme);

    Style button;
    button.width = percent(100);
    button.height = px(56);
    button.border = Edges::all(1);
    button.column_gap = theme.spacing_sm;
    button.align_items = AlignItems::Center;
    button.justify_content = JustifyContent::Center;

    Style icon = column();
    icon.width = px(20);
    icon.height = px(20);
    icon.row_gap = 2;
    icon.align_items = AlignItems::Center;
    // Head, gap and shoulders take 8 + 2 + 7 = 17 of the 20 px; aligning to the end leaves the
    // spare 3 px above the head.
    icon.justify_content = JustifyContent::End;
    Style head;
    head.width = px(8);
    head.height = px(8);
    Style shoulders;
    shoulders.width = px(16);
    shoulders.height = px(7);
    Style texts = column();
    texts.align_items = AlignItems::FlexStart;

    area.spawn(Node{wrapper}).with_children([&](ChildBuilder& w) {
        w.spawn(Node{button}, QuickAccessButton{}, LoginAction::QuickAccess, UiButton{}, engine::ui::Button{},
                Interaction::None, BackgroundColor{theme.accent}, BorderColor{theme.border},
                BorderRadius::all(theme.radius))
            .with_children([&](ChildBuilder& b) {
                b.spawn(Node{icon}).with_children([&](ChildBuilder& i) {
                    i.spawn(Node{head}, BackgroundColor{theme.text_on_accent},
                            BorderRadius::all(std::numeric_limits<float>::max()));
                    i.spawn(Node{shoulders}, BackgroundColor{theme.text_on_accent}, BorderRadius{8, 8, 0, 0});
                });
                b.spawn(Node{texts}).with_children([&](ChildBuilder& t) {
                    // Starts empty and carries a translation key, unlike the nickname below, which
                    // is written as it stands.
                    t.spawn(Node{}, Text("", theme.font_regular, theme.font_size_xs, theme.text_on_accent),
                            locale::Tr{"login-enter-as"});
                    t.spawn(Node{}, QuickAccessNickname{},
                            Text(nickname, theme.font_semibold, theme.font_size_md, theme.text_on_accent));
                });
            });
        spawn_switch_account_link(w, theme, "login-use-other-account");
    });
}

}  // namespace

// Each painter uses the same size constants that spawn_login_screen passes to add_image. They must
// stay paired, since add_image takes the store's result without checking for a refusal.
std::vector<std::uint8_t> draw_globe_icon_pixels() { return rasterise(kGlobeIconSize, kGlobeIconSize, globe_covers); }
std::vector<std::uint8_t> draw_tab_fill_pixels() { return rasterise(kTabFillWidth, kTabImageHeight, tab_fill_covers); }
std::vector<std::uint8_t> draw_tab_edge_pixels() { return rasterise(kTabEdgeWidth, kTabImageHeight, tab_edge_covers); }

// The leading 80 is the 8 px spacer from build_login_screen plus the 72 px logo. The sidebar's own
// padding is left out because it is equal at top and bottom and does not shift the middle.
float quick_access_bottom_padding(const UiTheme& theme) {
    // Summed in this order, in single precision: spacer and logo, the logo's margin, the title's
    // line, the divider with its two margins, the tagline's line, the block's margin.
    float p = 80.0f + theme.spacing_sm;
    p += engine::ui::kLineHeightFactor * theme.font_size_xxl;
    p += 1.0f;
    p += theme.spacing_sm + theme.spacing_sm;
    p += engine::ui::kLineHeightFactor * theme.font_size_sm;
    p += theme.spacing_xl;
    return p;
}

void build_login_screen(ChildBuilder& root, const engine::ui::ImageHandle& globe_icon, const UiTheme& theme,
                        const SessionData& session, const games::GameLibrary& library, const TabImages& tabs) {
    Style sidebar = column();
    sidebar.width = px(theme.sidebar_width);
    sidebar.height = percent(100);
    sidebar.padding = Edges::all(theme.spacing_xl);
    Style spacer;
    spacer.height = px(8);
    Style area = column();
    area.width = percent(100);
    // The area must take all the height that is left, or the centring in build_quick_access has no
    // full column to work with.
    area.flex_grow = 1;
    area.justify_content = JustifyContent::FlexStart;

    root.spawn(Node{sidebar}, BackgroundColor{theme.surface}).with_children([&](ChildBuilder& s) {
        s.spawn(Node{spacer});
        build_site_logo(s, theme);
        s.spawn(Node{area}, screen::SidebarContentWrapper{}).with_children([&](ChildBuilder& a) {
            // The nickname alone decides; a nickname without a token is corrected later.
            if (session.nickname)
                build_quick_access(a, theme, *session.nickname);
            else
                spawn_login_form(a, theme);
        });
    });

    Style pane;
    pane.height = percent(100);
    pane.flex_grow = 1;
    root.spawn(Node{pane}, BackgroundImageContainer{}, BackgroundColor{kBackgroundPaneColor})
        .with_children([&](ChildBuilder& p) { build_game_panel(p, theme, tabs.fill, tabs.edge, library); });

    build_title_bar(root, globe_icon, theme);
}

// Gathers copies of all the worker needs, so the job holds no reference to the server settings or
// the loader once the thread runs.
networking::BackgroundImageJob background_image_job(engine::Sender<networking::BackgroundImageMessage> sender,
                                                    const std::filesystem::path& data_dir,
                                                    const core::ServerConfig& server,
                                                    const BackgroundImageLoader& loader, games::GameId game) {
    networking::BackgroundImageJob job{std::move(sender), {}, {}, {}, 0, true, {}};
    job.cache_file = data_dir / "cache" / (std::string(games::GameId::id_text) + "-background.img");
    job.game_id = std::string(games::GameId::id_text);
    // A host of nothing but white space counts as none: the job then keeps its empty host and port
    // 0, even if the settings name a port.
    const std::string_view host = base::utf8::trim_white_space(server.host);
    if (!host.empty()) {
        job.host = std::string(host);
        job.port = server.port;
    }
    // A game already listed in finished_games turns the flag off. The list lives in the loader
    // resource, so this also holds when the screen is built again.
    job.check_server = !loader.finished_games.contains(game);
    return job;
}

void spawn_login_screen(engine::Commands commands, engine::Res<UiTheme> theme, engine::Res<SessionData> session,
                        engine::Res<games::GameLibrary> library, engine::Res<core::ServerConfig> server,
                        engine::ResMut<BackgroundImageLoader> loader, engine::ResMut<engine::ui::Images> images) {
    TabImages tabs{add_image(*images, kTabFillWidth, kTabImageHeight, draw_tab_fill_pixels()),
                   add_image(*images, kTabEdgeWidth, kTabImageHeight, draw_tab_edge_pixels())};
    // Drawn with linear sampling where it is shown (18 x 18), so it shrinks smoothly.
    engine::ui::ImageHandle globe = add_image(*images, kGlobeIconSize, kGlobeIconSize, draw_globe_icon_pixels());

    const games::GameId game = games::GameId::ulmora();
    commands.insert_resource(screen::ActiveGameTab{game});

    // The sender goes into the job and the receiver into the loader, so worker and screen share
    // nothing else here.
    auto [sender, receiver] = engine::channel<networking::BackgroundImageMessage>();
    auto job = background_image_job(std::move(sender), core::launcher_data_dir(), *server, *loader, game);
    // The worker owns its inputs and ends by itself after its last report.
    std::thread(networking::background_image_thread, std::move(job)).detach();
    // Replaces the receiver of an earlier visit, if there was one; late reports from that visit's
    // worker can then no longer reach the loader.
    loader->receiver = std::move(receiver);
    loader->pending = game;

    engine::ui::Node root;
    root.style.width = percent(100);
    root.style.height = percent(100);
    commands.spawn(std::move(root), LoginScreen{}).with_children([&](ChildBuilder& b) {
        build_login_screen(b, globe, *theme, *session, *library, tabs);
    });
}

// Does nothing when no screen exists. The loader's receiver and the ActiveGameTab resource are not
// touched and outlast the screen.
void cleanup_login_screen(engine::Commands commands, engine::Query<engine::Entity, engine::With<LoginScreen>> screens) {
    for (engine::Entity screen : screens) commands.entity(screen).despawn();
}

}  // namespace tovik::ui::login
