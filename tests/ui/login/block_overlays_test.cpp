// The block overlays' trees, texts and panel rectangles in the 1280 x 720 window, and the one press
// that closes them all.
#include <gtest/gtest.h>

#include "core/locale/translate.hpp"
#include "tests/ui/login/overlay_fixture.hpp"
#include "tests/ui/login/overlay_samples.hpp"
#include "ui/login/block_overlays.hpp"
#include "ui/login/terms_modal.hpp"

namespace tovik::ui::login {
namespace {

using engine::Entity;
using testing::OverlayWindow;
using testing::Rect;

std::vector<std::string> texts_of(OverlayWindow& w, Entity e) { return w.texts(e); }

TEST(PenaltyOverlay, three_records_give_cards_between_separators_with_their_labelled_lines) {
    OverlayWindow w;
    w.spawn([](engine::Commands& c, const UiTheme& t) {
        spawn_penalty_modal(c, t, testing::three_penalties(), std::string("B"));
    });
    w.frame();
    const Entity list = w.single<PenaltyScrollContent>();
    const auto items = w.children(list);
    // Three cards and a separator between each two of them: 3 + 2 = 5, with the cards at the even
    // places and the separators at the odd ones.
    ASSERT_EQ(items.size(), 5u);
    for (std::size_t i : {1u, 3u}) {
        EXPECT_TRUE(w.children(items[i]).empty()) << "separator " << i;
        EXPECT_EQ(w.rect(items[i]).h, 1.0f);
        EXPECT_EQ(w.world().get<engine::ui::BackgroundColor>(items[i])->color, w.theme().text_muted);
    }
    // The texts come as label and value in turn, so five labelled lines give ten strings. Leaving
    // out the evidence line, as in the second card, must drop its label too and leaves eight.
    EXPECT_EQ(
        texts_of(w, items[0]),
        (std::vector<std::string>{"Date", "05/03/2024 (14:07)", "Expires on", "06/03/2024 (14:07)", "Type", "Racism",
                                  "Reason", "Racist remarks in the lobby chat", "Evidence", "Chat log #88213"}));
    // An empty category, no reason, an empty evidence: no evidence line.
    EXPECT_EQ(texts_of(w, items[2]),
              (std::vector<std::string>{"Date", "02/11/2024 (09:30)", "Expires on", "02/18/2024 (09:30)", "Type",
                                        "Not specified", "Reason", "Reason not provided"}));
    // A code without a key is shown as it is; a permanent end is not a date.
    EXPECT_EQ(texts_of(w, items[4]), (std::vector<std::string>{"Date", "12/31/2023 (23:59)", "Expires on", "Permanent",
                                                               "Type", "Zz", "Reason", "Selling accounts"}));

    const Entity root = w.single<PenaltyModal>();
    EXPECT_EQ(w.world().get<engine::ui::Node>(root)->style.z_index, kPenaltyModalZ);
    EXPECT_TRUE(w.world().get<engine::Parent>(root) == nullptr) << "a top-level entity";
    // The third argument of the spawn, "B", selects this sentence; the selector table in the next
    // test shows which key it leads to.
    EXPECT_EQ(w.texts(w.single<BlockModalDismiss>()),
              std::vector<std::string>{"I'm sorry, I have become a disciplined person"});
    // The way down is fixed: the root's first child is the panel, and the panel's first child is
    // the header holding the title. A wrapper added in between would break these lookups
    // throughout the file.
    EXPECT_EQ(w.texts(w.child(w.child(root, 0), 0)), std::vector<std::string>{"Account suspended"});
    // The thumb is the only child of the track.
    EXPECT_EQ(w.children(w.single<PenaltyScrollbarTrack>()), std::vector<Entity>{w.single<PenaltyScrollbarThumb>()});
}

TEST(PenaltyOverlay, category_codes_and_acknowledgement_selectors_choose_their_keys) {
    // An empty optional means that no key is known for the code, which is different from the empty
    // code: that one has a key of its own.
    struct Category {
        std::string code;
        std::optional<std::string_view> key;
    };
    // A code has to match as a whole and in its exact case. "Ra" is found, while "ra", "R" and
    // "Rac" are not, so neither a prefix nor a longer word is taken for it.
    for (const Category& c : std::vector<Category>{{"Ra", "penalty-cat-racism"},
                                                   {"", "penalty-cat-unspecified"},
                                                   {"Fa", "penalty-cat-impersonation"},
                                                   {"V", "penalty-cat-forbidden-sale"},
                                                   {"ra", std::nullopt},
                                                   {"R", std::nullopt},
                                                   {"Rac", std::nullopt}})
        EXPECT_EQ(penalty_category_key(c.code), c.key) << "'" << c.code << "'";
    struct Ack {
        std::optional<std::string> selector;
        std::string_view key;
    };
    // Here, unlike with the categories, there is always an answer: just "B" and "Bp" select their
    // own sentence, and everything else, a missing selector included, falls back to the same key.
    for (const Ack& a : std::vector<Ack>{{"B", "penalty-ack-disciplined"},
                                         {"Bp", "penalty-ack-apology"},
                                         {"b", "penalty-ack-new-person"},
                                         {"BB", "penalty-ack-new-person"},
                                         {"Bb", "penalty-ack-new-person"},
                                         {"", "penalty-ack-new-person"},
                                         {std::nullopt, "penalty-ack-new-person"}})
        EXPECT_EQ(penalty_ack_key(a.selector), a.key) << a.selector.value_or("(none)");
}

TEST(PenaltyOverlay, dates_of_the_one_shape_are_localised_and_others_come_back_unchanged) {
    OverlayWindow w;  // the catalogues are installed by its localisation
    // The accepted shape is year-month-day, a space, then hour:minute. From "2024-05-03 04:07" the
    // month 05 and day 03 go in front of the year and the time goes into brackets. A missing time,
    // a missing day or added seconds all make the text come back as it was.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"2024-12-31 23:59", "12/31/2024 (23:59)"},
        {"2024-05-03 04:07", "05/03/2024 (04:07)"},
        {"Permanent", "Permanent"},
        {"2024-12-31", "2024-12-31"},
        {"2024-12 23:59", "2024-12 23:59"},
        {"2024-12-31 23:59:00", "2024-12-31 23:59:00"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(format_penalty_date(in), out) << in;
}

TEST(BlockOverlays, review_and_maintenance_differ_only_in_their_marks_and_one_press_closes_every_block_overlay) {
    // There are two review overlays on purpose: one press must close every instance of a kind and
    // not just the first one found. The penalty overlay gets no records, so an empty list has to
    // be accepted too.
    OverlayWindow w;
    w.spawn([](engine::Commands& c, const UiTheme& t) {
        spawn_review_modal(c, t, locale::translate("review-message"));
        spawn_review_modal(c, t, "second");
        spawn_maintenance_modal(c, t, "Back at 18:00");
        spawn_penalty_modal(c, t, {}, std::nullopt);
    });
    w.frame();
    const Entity maintenance = w.single<MaintenanceLoginModal>();
    const Entity panel = w.child(maintenance, 0);
    EXPECT_EQ(w.world().get<engine::ui::Node>(maintenance)->style.z_index, kMaintenanceModalZ);
    EXPECT_EQ(w.world().get<engine::ui::Node>(panel)->style.border, engine::ui::Edges::all(2));
    EXPECT_EQ(w.world().get<engine::ui::BorderColor>(panel)->color, (engine::ui::Color{0.7f, 0.3f, 0.1f, 1.0f}));
    EXPECT_EQ(w.texts(maintenance), (std::vector<std::string>{"Server under maintenance", "Back at 18:00", "OK"}));
    ASSERT_EQ(w.count<AccountReviewModal>(), 2u);
    // Both review roots are checked through a query, because single<>() is of no use for a marker
    // that is there twice.
    for (auto [root, node] :
         engine::Query<Entity, const engine::ui::Node, engine::With<AccountReviewModal>>(w.world())) {
        EXPECT_EQ(node.style.z_index, kReviewModalZ);
        EXPECT_EQ(w.world().get<engine::ui::Node>(w.child(root, 0))->style.border, engine::ui::Edges::all(1));
    }

    // The maintenance overlay's button, pressed the way the keyboard does it.
    Entity ok = Entity::null();
    // The dismiss marker is shared between overlays, so the button is found by its ancestors: from
    // each marked entity the loop climbs until it meets the maintenance root or runs out of
    // parents. Only in the first case is the entity kept.
    for (Entity e : engine::Query<Entity, engine::With<BlockModalDismiss>>(w.world())) {
        Entity up = e;
        while (!up.is_null() && up != maintenance) up = w.world().parent_of(up);
        if (up == maintenance) ok = e;
    }
    ASSERT_FALSE(ok.is_null());
    // The layout has to be at rest before the rectangle is read, since the click goes to window
    // coordinates taken from it, 10 px inside the button's upper left corner.
    w.settle();
    const auto button = w.rect(ok);
    w.click(button.x + 10, button.y + 10);
    // Just one button was pressed, yet all three kinds must be gone, including the two whose own
    // buttons were left alone.
    EXPECT_EQ(w.count<AccountReviewModal>(), 0u);
    EXPECT_EQ(w.count<MaintenanceLoginModal>(), 0u);
    EXPECT_EQ(w.count<PenaltyModal>(), 0u);
}

TEST(BlockOverlays, a_language_change_moves_the_titles_only) {
    OverlayWindow w;
    w.spawn([](engine::Commands& c, const UiTheme& t) {
        // The message is translated here, at the moment of spawning, and handed over as finished
        // text. It therefore cannot follow a later change of language, while the title can.
        spawn_maintenance_modal(c, t, locale::translate("maintenance-default-message"));
    });
    w.frame();
    w.world().resource_mut<locale::CurrentLanguage>()->language = locale::Language::Fr;
    // Two frames, so that the change of language has time to reach the texts before they are read.
    w.frame();
    w.frame();
    const auto texts = w.texts(w.single<MaintenanceLoginModal>());
    ASSERT_EQ(texts.size(), 3u);
    // Checks only that the title has left its English wording, so the French catalogue can be
    // reworded without touching this test.
    EXPECT_NE(texts[0], "Server under maintenance");
    EXPECT_EQ(texts[1], "We'll be back within a few hours.");
    EXPECT_EQ(texts[2], "OK");
}

// Every overlay's panel in the window, with the parts whose sizes the panels are made of.
TEST(OverlayLayout, panel_rectangles) {
    OverlayWindow w;
    const std::string long_message(400, 'x');
    w.spawn([&](engine::Commands& c, const UiTheme& t) {
        spawn_penalty_modal(c, t, testing::three_penalties(), std::nullopt);
        spawn_review_modal(c, t, locale::translate("review-message"));
        spawn_maintenance_modal(c, t, "We'll be back within a few hours.");
        spawn_terms_modal(c, t);
    });
    w.frame();
    w.frame();
    auto panel_of = [&](Entity root) { return w.child(root, 0); };
    // The panel's second child is the body and its first child the message. Its height depends on
    // how the font wraps the text, so it is measured and not written down as a number.
    auto message_height = [&](Entity root) { return w.rect(w.child(w.child(panel_of(root), 1), 0)).h; };
    const Entity review = w.single<AccountReviewModal>();
    const Entity maintenance = w.single<MaintenanceLoginModal>();
    const Entity title = w.child(w.child(panel_of(review), 0), 0);
    // Measured once on the review overlay and used for the penalty and maintenance headers too,
    // which holds as long as their titles are single lines in the same font.
    const float title_h = w.rect(title).h;  // one line of the 20 px title font
    // Header: 16 + 16 padding and its bottom border; body: 24 + 24 padding; footer: 16 + 16 padding,
    // its top border and the 40 px button.
    const float review_h = 2 + (33 + title_h) + (48 + message_height(review)) + 73;
    // The same sum with the 2 px border on both sides, 4 in place of 2. A change to the header,
    // body or footer paddings has to be made in both lines.
    const float maintenance_h = 4 + (33 + title_h) + (48 + message_height(maintenance)) + 73;
    // Panels are centred in 1280 x 720: the penalty panel's x is (1280 - 520) / 2 = 380 and its y
    // (720 - 520) / 2 = 100. Its header and footer lie inside the 1 px border, hence 381, 101 and
    // a width of 518, and the footer ends at 100 + 520 - 1 = 619.
    struct Row {
        const char* node;
        Entity entity;
        Rect rect;
    };
    // Rectangles are not rounded to whole pixels: a panel whose height follows its text is centred
    // to the fraction.
    const std::vector<Row> table{
        {"penalty panel", panel_of(w.single<PenaltyModal>()), {380, 100, 520, 520}},
        {"penalty header", w.child(panel_of(w.single<PenaltyModal>()), 0), {381, 101, 518, 33 + title_h}},
        {"penalty footer", w.child(panel_of(w.single<PenaltyModal>()), 2), {381, 619 - 73, 518, 73}},
        {"review panel", panel_of(review), {430, (720 - review_h) / 2, 420, review_h}},
        {"maintenance panel", panel_of(maintenance), {430, (720 - maintenance_h) / 2, 420, maintenance_h}},
        {"terms panel", panel_of(w.single<TermsModal>()), {280, 50, 720, 620}},
        {"backdrop", w.single<TermsModal>(), {0, 0, 1280, 720}},
    };
    for (const Row& row : table) {
        // Compared with a tolerance, because centring a height made of measured text leaves
        // fractions that need not match to the last bit.
        const Rect got = w.rect(row.entity);
        EXPECT_NEAR(got.x, row.rect.x, 0.01f) << row.node << " " << got;
        EXPECT_NEAR(got.y, row.rect.y, 0.01f) << row.node << " " << got;
        EXPECT_NEAR(got.w, row.rect.w, 0.01f) << row.node << " " << got;
        EXPECT_NEAR(got.h, row.rect.h, 0.01f) << row.node << " " << got;
    }
    EXPECT_GT(message_height(review), title_h) << "the review message wraps over lines";
    // The penalty footer's button spans the band less its 24 px paddings.
    const Entity footer = w.child(panel_of(w.single<PenaltyModal>()), 2);
    // From the footer's rectangle: x is 381 + 24 = 405, the width 518 - 48 = 470, and y lies 17 px
    // below the footer's top, for its 1 px border and 16 px padding.
    EXPECT_EQ(w.rect(w.child(footer, 0)), (Rect{405, 619 - 73 + 17, 470, 40}));
    // The terms body row: the scroll area and the 8 px track with its 4 px margin.
    const Entity terms_panel = panel_of(w.single<TermsModal>());
    const Rect track = w.rect(w.single<TermsScrollbarTrack>());
    EXPECT_EQ(track.w, 8.0f);
    // Inside the border the terms panel runs from 281 to 281 + 718 = 999; less 8 px of padding,
    // the track ends at 991.
    EXPECT_EQ(track.x + track.w, 281 + 718 - 8) << "the body row's right padding";
    const Rect terms_footer = w.rect(w.child(terms_panel, 2));
    // The panel starts at 50 and is 620 high, so the inside of its 1 px border ends at 50 + 620 -
    // 1 = 669, and the footer must reach exactly that far.
    EXPECT_EQ(terms_footer.y + terms_footer.h, 669.0f);
    const Rect cancel = w.rect(w.single<TermsCancelButton>());
    const Rect reg = w.rect(w.single<TermsRegisterButton>());
    EXPECT_EQ(cancel.w, reg.w) << "the two buttons share the footer";
    EXPECT_EQ(cancel.h, 44.0f);
    // The footer's 24 px padding on both sides: 281 + 24 = 305 for the left button's start, and
    // 999 - 24 = 975 for the right button's end.
    EXPECT_EQ(cancel.x, 305.0f);
    EXPECT_NEAR(reg.x + reg.w, 975.0f, 0.01f);
}

}  // namespace
}  // namespace tovik::ui::login
