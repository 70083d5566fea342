// Scrolling the terms text and the penalty list with the wheel, the thumb and the track, the terms
// checkbox's colouring of the register button, and the checkbox label's glow at the end of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/time.hpp"
#include "tests/ui/login/overlay_fixture.hpp"
#include "tests/ui/login/overlay_samples.hpp"
#include "ui/login/block_overlays.hpp"
#include "ui/login/legal_texts.hpp"
#include "ui/login/overlay_scrolling.hpp"
#include "ui/login/terms_modal.hpp"

namespace tovik::ui::login {
namespace {

using engine::Entity;
using engine::MouseScrollUnit;
using testing::OverlayWindow;
using namespace std::chrono_literals;

// Terms long enough to need several screens, or short enough to fit.
networking::LegalDocument terms_of(int sections) {
    // Zero sections leaves a document with a title alone; each further section adds a heading and
    // two paragraphs, so height grows with the count.
    networking::LegalDocument doc{1, "Terms of Use", {}};
    for (int i = 0; i < sections; ++i)
        doc.sections.push_back({"Section",
                                {"A paragraph long enough to take a line or two of the overlay's width.",
                                 "Another paragraph of the same section."}});
    return doc;
}

// Runs the scrolling, checkbox and glow systems inside the overlay window, with helpers that set a
// state directly or queue input. Queued input takes effect only when a frame is run.
struct ScrollWindow : OverlayWindow {
    explicit ScrollWindow(const engine::ManualClock& clock = {})
        : OverlayWindow([&clock](engine::App& app) {
              app.add_plugin(engine::TimePlugin(clock.clocks()));
              app.add_event<engine::MouseWheel>();
              app.init_resource<AnyScrollbarDragging>();
              app.init_resource<TermsScrollbarDragState>();
              app.init_resource<PenaltyScrollbarDragState>();
              app.init_resource<TermsLoader>();
              // As the widgets do it: the flag holds for one frame.
              app.add_systems(engine::First, [](engine::ResMut<AnyScrollbarDragging> d) { d->value = false; });
              // The drag handlers run in Update, after First has cleared the flag, so what
              // scrollbar_dragged() reads after a frame tells about that frame alone.
              app.add_systems(
                  engine::Update,
                  engine::systems(handle_terms_scroll_wheel, handle_penalty_scroll_wheel, handle_terms_scrollbar_drag,
                                  handle_penalty_scrollbar_drag, update_terms_scrollbar_thumb,
                                  update_penalty_scrollbar_thumb, handle_terms_checkbox, show_legal_texts,
                                  detect_terms_scrolled_to_end, animate_terms_accept_flash));
          }) {}

    // What a finished download leaves in the loader.
    void cache_terms(int sections) {
        // Stores both documents with the language they count for, so the overlay can be filled
        // without a download.
        auto loader = world().resource_mut<TermsLoader>();
        loader->cached = std::pair{terms_of(sections), testing::privacy_document()};
        loader->cached_language = locale::active_language();
    }
    // The terms overlay, filled from the loader's cache with this many sections.
    void open_terms(int sections) {
        cache_terms(sections);
        spawn([](engine::Commands& c, const UiTheme& t) { spawn_terms_modal(c, t); });
        // Filling and layout need frames to take place; sizes and child entities read earlier
        // would not be those of the finished overlay.
        for (int i = 0; i < 4; ++i) frame();
    }
    // Cycles through the three samples: a count of 9 takes each of them three times, and 0 opens
    // an overlay with an empty list.
    void open_penalties(std::size_t count) {
        std::vector<networking::PenaltyDisplay> penalties;
        while (penalties.size() < count) penalties.push_back(testing::three_penalties()[penalties.size() % 3]);
        spawn([&](engine::Commands& c, const UiTheme& t) { spawn_penalty_modal(c, t, penalties, std::nullopt); });
        for (int i = 0; i < 3; ++i) frame();
    }

    float offset(Entity content) { return world().get<engine::ui::ScrollPosition>(content)->y; }
    // Writes the position past the wheel and drag handlers, so a test can start from a chosen
    // offset.
    void set_offset(Entity content, float y) { world().get_mut<engine::ui::ScrollPosition>(content)->y = y; }
    // The greatest scroll offset: content height less the visible height, so 900 px of content in
    // a 400 px view gives 500. It is zero or negative when the content fits. The values come from
    // the last layout, so a frame must have run since the overlay opened.
    float largest(Entity content) {
        const auto& c = *world().get<engine::ui::ComputedNode>(content);
        return c.content_size.y - c.logical_size().y;
    }
    // Only queues the event; the handlers see it in the next frame.
    void wheel(MouseScrollUnit unit, float x, float y) { world().send_event(engine::MouseWheel{unit, x, y, window}); }
    bool scrollbar_dragged() { return world().resource<AnyScrollbarDragging>()->value; }
    void hold() { mouse().press(engine::MouseButton::Left); }
};

// One overlay kind: how to open it with content several views tall, and its entities.
struct Kind {
    const char* name;
    std::function<void(ScrollWindow&)> open_long;
    // These look up their entity by marker on each call, so they are of use only once open_long
    // has run on that window, and while one overlay of the kind is open.
    Entity (*content)(ScrollWindow&);
    Entity (*track)(ScrollWindow&);
    Entity (*thumb)(ScrollWindow&);
    bool (*drag_under_way)(ScrollWindow&);
};

const Kind kTerms{"terms",
                  [](ScrollWindow& w) { w.open_terms(12); },
                  [](ScrollWindow& w) { return w.single<TermsScrollContent>(); },
                  [](ScrollWindow& w) { return w.single<TermsScrollbarTrack>(); },
                  [](ScrollWindow& w) { return w.single<TermsScrollbarThumb>(); },
                  [](ScrollWindow& w) { return w.world().resource<TermsScrollbarDragState>()->dragging; }};
const Kind kPenalty{"penalty",
                    [](ScrollWindow& w) { w.open_penalties(9); },
                    [](ScrollWindow& w) { return w.single<PenaltyScrollContent>(); },
                    [](ScrollWindow& w) { return w.single<PenaltyScrollbarTrack>(); },
                    [](ScrollWindow& w) { return w.single<PenaltyScrollbarThumb>(); },
                    [](ScrollWindow& w) { return w.world().resource<PenaltyScrollbarDragState>()->dragging; }};

TEST(OverlayWheel, lines_and_pixels_move_each_overlay_by_its_own_step) {
    struct Case {
        MouseScrollUnit unit;
        float x, y;
        float terms_moved, penalty_moved;  // towards the top
    };
    // A line is worth 36 px in the terms and 21 px in the penalty list. Pixel turns move the
    // penalty list one to one and the terms by 36/21 of that: 10 becomes 17.142857 and -3.5
    // becomes -6.
    const std::vector<Case> cases{
        {MouseScrollUnit::Line, 0, 1, 36, 21},
        {MouseScrollUnit::Line, 0, -2, -72, -42},
        {MouseScrollUnit::Pixel, 0, 10, 17.142857f, 10},
        {MouseScrollUnit::Pixel, 0, -3.5f, -6, -3.5f},
        {MouseScrollUnit::Line, 4, 0, 0, 0},  // sideways only
    };
    // Both open at once: the wheel has no hit test, so one event moves both.
    ScrollWindow w;
    kTerms.open_long(w);
    kPenalty.open_long(w);
    const Entity terms = kTerms.content(w);
    const Entity penalty = kPenalty.content(w);
    // Starting from 200 with more than 400 px of range, the largest step here, 72 px, reaches
    // neither end, so clamping cannot hide a wrong step.
    ASSERT_GT(w.largest(terms), 400);
    ASSERT_GT(w.largest(penalty), 400);
    for (const Case& c : cases) {
        // Each case starts again from 200, so an error in one does not carry over to the next.
        w.set_offset(terms, 200);
        w.set_offset(penalty, 200);
        w.frame();
        w.wheel(c.unit, c.x, c.y);
        w.frame();
        EXPECT_NEAR(w.offset(terms), 200 - c.terms_moved, 1e-3) << c.x << "," << c.y;
        EXPECT_NEAR(w.offset(penalty), 200 - c.penalty_moved, 1e-3) << c.x << "," << c.y;
    }
    // Several events of one frame all count, in order.
    w.wheel(MouseScrollUnit::Line, 0, 1);
    // The line takes the terms from 200 to 164 and the 21 px turn adds 21 * 36/21 = 36, back to
    // 200. The penalty list goes to 179 and back in the same way.
    w.wheel(MouseScrollUnit::Pixel, 0, -21);
    w.frame();
    EXPECT_NEAR(w.offset(terms), 200, 1e-3);
    EXPECT_NEAR(w.offset(penalty), 200 - 21 + 21, 1e-3);
}

TEST(OverlayWheel, no_overlay_or_two_of_a_kind_take_nothing_and_keep_nothing_for_later) {
    ScrollWindow w;
    // Sent while no overlay exists, and followed by a frame so that the handlers have had their
    // chance to read it before the terms open.
    w.wheel(MouseScrollUnit::Line, 0, -5);
    w.frame();
    kTerms.open_long(w);
    const Entity first = kTerms.content(w);
    EXPECT_EQ(w.offset(first), 0) << "a turn before the overlay opened is not replayed";

    const Entity first_modal = w.single<TermsModal>();
    // A second terms overlay beside the first leaves no single terms text for the wheel to act on.
    w.spawn([](engine::Commands& c, const UiTheme& t) { spawn_terms_modal(c, t); });
    w.settle();
    w.set_offset(first, 200);
    w.frame();
    w.wheel(MouseScrollUnit::Line, 0, 1);
    w.frame();
    EXPECT_EQ(w.offset(first), 200) << "two terms texts: neither moves";

    // With the second gone, the turn made while both were open stays spent.
    Entity second = Entity::null();
    // Both modals carry the same marker, so the second is found as the one that is not the modal
    // noted before it was spawned.
    for (Entity modal : engine::Query<Entity, engine::With<TermsModal>>(w.world()))
        if (modal != first_modal) second = modal;
    ASSERT_FALSE(second.is_null());
    w.spawn([&](engine::Commands& c, const UiTheme&) { c.entity(second).despawn(); });
    // Frames with just one overlay left give a retained turn the chance to act; it would show as
    // 200 - 36 = 164.
    w.frame();
    w.frame();
    EXPECT_EQ(w.offset(first), 200);
}

// The parameter is a pointer to one of the two constant kinds, so each test below runs once for
// the terms and once for the penalty list.
class ScrollbarOf : public ::testing::TestWithParam<const Kind*> {};

// Compares the offset after a press with the share of the track above the pressed spot. The button
// then stays down while the pointer moves, which tells a jump from the start of a drag.
TEST_P(ScrollbarOf, a_track_press_jumps_to_its_place_and_drags_nothing) {
    const Kind& kind = *GetParam();
    struct Case {
        const char* where;
        bool start_at_end;  // so the thumb is away from the pressed spot
        float along;        // how far down the track the press is, 0 to 1
    };
    // At offset 0 the thumb lies at the top and would take the press meant for the track, so the
    // top edge case starts from the end of the content.
    const std::vector<Case> cases{{"top edge", true, 0.0f}, {"middle", false, 0.5f}, {"bottom edge", false, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ScrollWindow w;
        kind.open_long(w);
        const Entity content = kind.content(w);
        const float largest = w.largest(content);
        w.set_offset(content, c.start_at_end ? largest : 0);
        w.settle();
        const auto track = w.rect(kind.track(w));
        // The bottom edge's last row of pixels.
        const float y = track.y + std::min(c.along * track.h, track.h - 0.5f);
        w.click(track.x + track.w / 2, y);
        // Confirms that the track itself took the press; on the thumb, the offsets checked next
        // would mean something else.
        ASSERT_EQ(w.interaction(kind.track(w)), engine::ui::Interaction::Pressed);
        EXPECT_NEAR(w.offset(content), largest * (y - track.y) / track.h, 0.01f);
        // The bottom press lies half a pixel inside the track, so the tolerance is what half a
        // track pixel is worth. With a 400 px track and 1000 px of range that is 1.25 px, plus
        // 0.01 for rounding.
        EXPECT_NEAR(w.offset(content), largest * c.along, largest * 0.5f / track.h + 0.01f);

        const float jumped = w.offset(content);
        // Moves 150 px down from the upper part of the window and up from the rest, which keeps
        // the pointer inside. Outside, the frame would be skipped and the check would prove
        // nothing.
        w.point(track.x + track.w / 2, y < 300 ? y + 150 : y - 150);
        w.frame();
        EXPECT_EQ(w.offset(content), jumped) << "the content does not follow the pointer";
        EXPECT_FALSE(kind.drag_under_way(w));
        EXPECT_FALSE(w.scrollbar_dragged());
        w.release();
    }
}

// The offset follows from the distance to the press: distance / track height * range, held between
// 0 and the range. With a 400 px track and 1000 px of range, 100 px down gives 250.
TEST_P(ScrollbarOf, a_thumb_drag_maps_the_track_onto_the_whole_range_and_stops_at_its_ends) {
    const Kind& kind = *GetParam();
    ScrollWindow w;
    kind.open_long(w);
    const Entity content = kind.content(w);
    const float largest = w.largest(content);
    const auto track = w.rect(kind.track(w));
    const auto thumb = w.rect(kind.thumb(w));
    const float x = thumb.x + thumb.w / 2;
    const float start = thumb.y + thumb.h / 2;
    // The steps reach 60 px above the press and 30 px past a full track height below it. Both must
    // stay inside the 720 px high window, as frames with the pointer outside are skipped.
    ASSERT_GT(start - 60, 0);
    ASSERT_LT(start + track.h + 30, 720);

    // click() leaves the button down until release(), so the drag lasts through all the steps.
    w.click(x, start);
    EXPECT_TRUE(kind.drag_under_way(w));
    EXPECT_EQ(w.offset(content), 0) << "the press alone moves nothing";
    struct Step {
        float pointer;  // relative to the press
        float offset;
    };
    // The steps overshoot both ends before returning to a quarter. Adding up clamped movements
    // frame by frame would lose the overshoot and land elsewhere; measuring from the press gives a
    // quarter again. Repeating the last step shows that a still pointer adds nothing.
    const std::vector<Step> steps{
        {track.h / 2, largest / 2}, {track.h, largest},         {track.h + 30, largest}, {-60, 0},
        {track.h / 4, largest / 4}, {track.h / 4, largest / 4},  // held still
    };
    for (const Step& s : steps) {
        w.point(x + 30, start + s.pointer);  // off the thumb sideways too
        w.frame();
        EXPECT_NEAR(w.offset(content), s.offset, 0.05f) << s.pointer;
        EXPECT_TRUE(w.scrollbar_dragged()) << s.pointer;
    }
    w.release();
    EXPECT_FALSE(kind.drag_under_way(w));
    w.point(x, start + track.h);
    w.frame();
    EXPECT_NEAR(w.offset(content), largest / 4, 0.05f) << "released, the pointer moves nothing";
    EXPECT_FALSE(w.scrollbar_dragged());
}

// A release outside goes unnoticed, so the drag state outlives it. The first frame back inside
// must find the button up and end the drag before it applies the pointer's new place.
TEST_P(ScrollbarOf, a_drag_released_outside_the_window_ends_on_the_first_frame_back_inside) {
    const Kind& kind = *GetParam();
    struct Case {
        const char* how;
        std::function<void(ScrollWindow&)> leave;
    };
    const std::vector<Case> cases{
        {"pointer gone",
         [](ScrollWindow& w) {
             auto* win = w.world().get_mut<engine::Window>(w.window);
             // Clearing both coordinates stands for a window that reports no pointer at all,
             // unlike the other cases, where a position exists but lies outside.
             win->cursor_x.reset();
             win->cursor_y.reset();
         }},
        {"right of the window", [](ScrollWindow& w) { w.point(1280, 300); }},
        {"above the window", [](ScrollWindow& w) { w.point(600, -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ScrollWindow w;
        kind.open_long(w);
        const Entity content = kind.content(w);
        const auto thumb = w.rect(kind.thumb(w));
        const float x = thumb.x + thumb.w / 2;
        const float start = thumb.y + thumb.h / 2;
        w.click(x, start);
        w.point(x, start + 40);
        w.frame();
        const float dragged_to = w.offset(content);
        // The drag must have moved the content first; otherwise the unchanged offsets below would
        // hold without any drag.
        ASSERT_GT(dragged_to, 0);

        c.leave(w);
        w.frame();
        // Released only after a frame outside, so neither the leaving nor the release is seen from
        // inside the window.
        w.mouse().release(engine::MouseButton::Left);
        w.frame();
        EXPECT_TRUE(kind.drag_under_way(w)) << "the release was not seen";
        EXPECT_EQ(w.offset(content), dragged_to);
        EXPECT_FALSE(w.scrollbar_dragged()) << "outside, the frame is skipped entirely";

        // This lies 80 px further down than the last dragged position, so a drag still in force
        // would move the content visibly.
        w.point(x, start + 120);
        w.frame();
        EXPECT_FALSE(kind.drag_under_way(w));
        EXPECT_EQ(w.offset(content), dragged_to) << "back inside with the button up: no move";
    }
}

INSTANTIATE_TEST_SUITE_P(Overlays, ScrollbarOf, ::testing::Values(&kTerms, &kPenalty),
                         [](const auto& info) { return std::string(info.param->name); });

// An empty list leaves no range to map the track onto, so the offset stays 0, yet the drag and the
// shared flag are set as for long content.
TEST(ScrollbarDrag, content_that_fits_moves_nowhere_but_the_drag_still_counts) {
    ScrollWindow w;
    w.open_penalties(0);
    const Entity content = w.single<PenaltyScrollContent>();
    const auto thumb = w.rect(w.single<PenaltyScrollbarThumb>());
    w.click(thumb.x + thumb.w / 2, thumb.y + 20);
    w.point(thumb.x + thumb.w / 2, thumb.y + 120);
    w.frame();
    EXPECT_EQ(w.offset(content), 0);
    EXPECT_TRUE(w.scrollbar_dragged());
    EXPECT_TRUE(w.world().resource<PenaltyScrollbarDragState>()->dragging);
    EXPECT_FALSE(w.world().resource<TermsScrollbarDragState>()->dragging) << "each overlay keeps its own drag";
}

TEST(TermsCheckbox, the_register_button_follows_the_accept_box) {
    ScrollWindow w;
    w.spawn([](engine::Commands& c, const UiTheme& t) { spawn_terms_modal(c, t); });
    w.settle();
    // The cache is still empty, so the overlay has its register button but no checkbox yet.
    const Entity button = w.single<TermsRegisterButton>();
    auto colour = [&] { return w.world().get<engine::ui::BackgroundColor>(button)->color; };
    // Until the texts bring the checkbox, the button is left alone.
    w.world().get_mut<engine::ui::BackgroundColor>(button)->color = w.theme().error;
    // The error colour serves as a mark: a system that recoloured the button without a checkbox
    // would overwrite it here.
    w.frame();
    EXPECT_EQ(colour(), w.theme().error);

    w.cache_terms(1);
    w.settle();
    const Entity checkbox = w.single<TermsAcceptCheckbox>();
    ASSERT_FALSE(checkbox.is_null());
    // The new checkbox starts unticked, and the mark gives way to the disabled colour.
    EXPECT_EQ(colour(), w.theme().accent_disabled);
    for (bool ticked : {true, false, true}) {
        // Sets the state directly, without a click, so only the step from state to colour is
        // tested. Going back and forth shows that it works both ways.
        w.world().get_mut<CheckboxState>(checkbox)->checked = ticked;
        w.frame();
        EXPECT_EQ(colour(), ticked ? w.theme().accent : w.theme().accent_disabled);
    }
}

// Compares channel by channel with a small tolerance, since the glow's colours come out of a
// floating-point sine.
bool color_near(const engine::ui::Color& a, const engine::ui::Color& b) {
    return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f && std::abs(a.b - b.b) < 1e-4f &&
           std::abs(a.a - b.a) < 1e-4f;
}

TEST(TermsAcceptFlash, the_label_glows_once_when_the_text_is_read_to_its_end) {
    engine::ManualClock clock;
    ScrollWindow w(clock);
    w.open_terms(12);
    const Entity content = w.single<TermsScrollContent>();
    const Entity checkbox = w.single<TermsAcceptCheckbox>();
    // The label is the checkbox's second child; another order of children would make this pick a
    // different node.
    const Entity label = w.child(checkbox, 1);
    auto colour = [&] { return w.world().get<engine::ui::Text>(label)->paragraph.spans.at(0).color; };
    const float largest = w.largest(content);
    ASSERT_GT(largest, 100);

    w.set_offset(content, largest - 3);
    w.frame();
    EXPECT_FALSE(w.world().get<TermsAcceptFlashed>(checkbox)) << "3 px from the end is not the end";
    // Two pixels short of the end already counts as read, while the 3 px tried before does not,
    // which pins the threshold between them.
    w.set_offset(content, largest - 2);
    w.frame();
    // TermsAcceptFlashed stays as the record that the glow has been given; TermsAcceptFlash is
    // present only while it runs.
    ASSERT_TRUE(w.world().get<TermsAcceptFlashed>(checkbox));
    ASSERT_TRUE(w.world().get<TermsAcceptFlash>(checkbox));

    // The glow lasts 700 ms and follows sin(pi * t / 700 ms): 1 at 350 ms, about 0.707 at 525 ms
    // and back to 0 at 700 ms.
    clock.advance(350ms);  // half-way: full gold
    w.frame();
    EXPECT_TRUE(color_near(colour(), w.theme().accent));
    clock.advance(175ms);  // sin(3/4 pi): half-way back
    w.frame();
    const engine::ui::Color& rest = w.theme().text_secondary;
    const float x = std::sin(0.75f * 3.14159265f);
    // A linear mix by x: about 29% of the resting grey and 71% of the accent.
    EXPECT_NEAR(colour().g, (1 - x) * rest.g + x * w.theme().accent.g, 1e-3f);
    clock.advance(175ms);
    w.frame();
    EXPECT_EQ(colour(), rest) << "ends exactly in its grey";
    EXPECT_FALSE(w.world().get<TermsAcceptFlash>(checkbox));

    // Back to the top and down again: no second glow.
    w.set_offset(content, 0);
    w.frame();
    w.set_offset(content, largest);
    w.frame();
    EXPECT_FALSE(w.world().get<TermsAcceptFlash>(checkbox));
    // Half a glow later a second one would be at its brightest, so the resting colour here rules
    // it out.
    clock.advance(350ms);
    w.frame();
    EXPECT_EQ(colour(), rest);
}

TEST(TermsAcceptFlash, a_text_that_fits_never_glows) {
    ScrollWindow w;
    // No sections, so the text is at its end from the start without being scrolled; that must not
    // count as having read it.
    w.open_terms(0);
    const Entity content = w.single<TermsScrollContent>();
    ASSERT_LE(w.largest(content), 0) << "the short text fits its view";
    const Entity checkbox = w.single<TermsAcceptCheckbox>();
    ASSERT_FALSE(checkbox.is_null());
    // Gives the end detection several frames with the laid-out text to act on.
    for (int i = 0; i < 3; ++i) w.frame();
    EXPECT_FALSE(w.world().get<TermsAcceptFlashed>(checkbox));
}

}  // namespace
}  // namespace tovik::ui::login
