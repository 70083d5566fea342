// Behaviour of the layout tree that a browser cannot show: scroll positions written back,
// incremental relayout, measure counting and the physical scale. The flexbox rules themselves
// are checked against a browser by the layout fixtures.

#include "engine/ui/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <memory>
#include <string>

namespace engine::ui {
namespace {

Style sized(Val w, Val h) {
    Style s;
    s.width = w;
    s.height = h;
    return s;
}

Style column() {
    Style s;
    s.flex_direction = FlexDirection::Column;
    return s;
}

TEST(LayoutScroll, scroll_position_is_clamped_in_place_and_moves_the_content) {
    LayoutTree t;
    Style list = column();
    list.width = px(100);
    list.height = px(100);
    list.overflow.y = OverflowAxis::Scroll;
    list.padding.bottom = 10;
    const NodeId root = t.add_node(list);
    std::vector<NodeId> items;
    for (int i = 0; i < 4; ++i) {
        Style item = sized(px(100), px(50));
        // Keeps each item at 50 px, so the four overflow the 100 px view instead of being squeezed
        // into it.
        item.flex_shrink = 0;
        items.push_back(t.add_node(item));
        t.add_child(root, items.back());
    }
    // Content: 4 × 50 + 10 padding = 210, view 100: the offset can reach 110.
    t.set_scroll_position(root, {0.0f, 500.0f});
    // Layout clamps the stored offset of 500 to 210 - 100 = 110 and writes it back to the tree, so
    // both the tree and the node's layout report 110.
    compute_layout(t, root, {800, 600}, 1.0f);
    EXPECT_FLOAT_EQ(t.scroll_position(root).y, 110.0f);
    EXPECT_FLOAT_EQ(t.layout(root).scroll_position.y, 110.0f);
    EXPECT_FLOAT_EQ(t.layout(root).content_size.y, 210.0f);
    // Positions already include the scroll offset: the first item sits at 0 - 110 and the last at
    // 150 - 110 = 40.
    EXPECT_FLOAT_EQ(t.layout(items[0]).position.y, -110.0f);
    EXPECT_FLOAT_EQ(t.layout(items[3]).position.y, 40.0f);

    // Content shrinking below the view pulls the offset back to 0; negative offsets clamp too.
    t.remove_node(items[3]);
    // Two items remain, so the content is 2 × 50 + 10 = 110 px high. That is 10 px more than the
    // view, and the offset of 110 stored by the last layout is cut to 10.
    t.remove_node(items[2]);
    compute_layout(t, root, {800, 600}, 1.0f);
    EXPECT_FLOAT_EQ(t.scroll_position(root).y, 10.0f);
    t.set_scroll_position(root, {-40.0f, -40.0f});
    compute_layout(t, root, {800, 600}, 1.0f);
    EXPECT_FLOAT_EQ(t.scroll_position(root).y, 0.0f);
    EXPECT_FLOAT_EQ(t.layout(items[0]).position.y, 0.0f);
    // The horizontal axis is not a scroll axis here: its offset is neither applied nor touched.
    EXPECT_FLOAT_EQ(t.layout(root).scroll_position.x, 0.0f);
    EXPECT_FLOAT_EQ(t.scroll_position(root).x, -40.0f);
}

TEST(LayoutScale, physical_boxes_are_the_logical_ones_times_the_scale_factor) {
    LayoutTree t;
    Style root_style = sized(px(300), px(100));
    root_style.padding = Edges::all(10.5f);
    const NodeId root = t.add_node(root_style);
    // Fractional sizes show that physical boxes are not rounded to whole pixels: 192.2 × 1.5 is
    // 288.3 and 1.7 × 1.5 is 2.55.
    const NodeId child = t.add_node(sized(px(192.2f), px(1.7f)));
    t.add_child(root, child);
    compute_layout(t, root, {1280, 720}, 1.5f);
    const NodeLayout& l = t.layout(child);
    EXPECT_FLOAT_EQ(l.position.x, 10.5f);
    EXPECT_FLOAT_EQ(l.physical_position.x, 15.75f);
    EXPECT_FLOAT_EQ(l.physical_size.x, 192.2f * 1.5f);
    EXPECT_FLOAT_EQ(l.physical_size.y, 1.7f * 1.5f);
    EXPECT_FLOAT_EQ(l.inverse_scale_factor, 1.0f / 1.5f);
    // The centre is in logical pixels: position 10.5 plus half of 192.2.
    EXPECT_FLOAT_EQ(l.center().x, 10.5f + 96.1f);
}

// A tree shaped like a list of rows, each with a label leaf, so that a change deep inside can
// be compared against a fresh layout of the changed tree.
struct ListScene {
    LayoutTree tree;
    NodeId root = 0;
    // Entry i of each vector belongs to row i as it was built. A change may move a node to another
    // row, but its id stays at the same index.
    std::vector<NodeId> rows, labels, badges;
    std::vector<float> label_widths;
    // Shared with the measure functions held by the tree, so they count into one place without
    // pointing back at the scene.
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    explicit ListScene(int n) {
        Style r = column();
        r.width = px(400);
        r.row_gap = 4;
        root = tree.add_node(r);
        for (int i = 0; i < n; ++i) {
            Style row;
            row.padding = Edges::all(3);
            row.column_gap = 5;
            row.align_items = AlignItems::Center;
            const NodeId rid = tree.add_node(row);
            const NodeId label = tree.add_node();
            // Widths repeat every seven rows, from 40 to 106 px, so neighbouring rows differ but
            // two scenes of the same size are identical.
            label_widths.push_back(40.0f + static_cast<float>(i % 7) * 11.0f);
            set_label(label, label_widths.back());
            const NodeId badge = tree.add_node(sized(px(20), px(20)));
            tree.add_child(rid, label);
            tree.add_child(rid, badge);
            tree.add_child(root, rid);
            rows.push_back(rid);
            labels.push_back(label);
            badges.push_back(badge);
        }
    }

    // A leaf that wraps like text: 10 px high per line of at most `width` px, with words 30 px
    // wide.
    void set_label(NodeId label, float width) {
        auto counter = calls;
        // A known width wins over everything. Otherwise min-content gives 30, a definite space is
        // clamped between 30 and the full width, and the remaining case uses the full width.
        // std::clamp needs its lower bound not to exceed the upper, so `width` must be at least
        // 30.
        tree.set_measure(label, [counter, width](std::optional<float> known, AvailableSpace avail) {
            ++*counter;
            float w = width;
            if (avail.kind == AvailableSpace::Kind::MinContent) w = 30.0f;
            if (avail.kind == AvailableSpace::Kind::Definite) w = std::clamp(avail.value, 30.0f, width);
            w = known.value_or(w);
            // For example, a 1000 px label given 369 px needs ceil(2.71) = 3 lines and is 30 px
            // high. A width of zero or less counts as one line, which avoids the division.
            const float lines = w <= 0.0f ? 1.0f : std::ceil(width / w);
            return Vec2{w, 10.0f * lines};
        });
    }
};

// Compares node by node through each scene's own ids, so the two trees need not number their nodes
// alike. Returns void because ASSERT_EQ leaves the function with a plain return.
void expect_same_layout(const ListScene& a, const ListScene& b) {
    ASSERT_EQ(a.rows.size(), b.rows.size());
    auto same = [&](NodeId x, NodeId y, const std::string& what) {
        const NodeLayout& la = a.tree.layout(x);
        const NodeLayout& lb = b.tree.layout(y);
        EXPECT_EQ(la.displayed, lb.displayed) << what;
        EXPECT_FLOAT_EQ(la.position.x, lb.position.x) << what;
        EXPECT_FLOAT_EQ(la.position.y, lb.position.y) << what;
        EXPECT_FLOAT_EQ(la.size.x, lb.size.x) << what;
        EXPECT_FLOAT_EQ(la.size.y, lb.size.y) << what;
    };
    same(a.root, b.root, "root");
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        same(a.rows[i], b.rows[i], "row " + std::to_string(i));
        same(a.labels[i], b.labels[i], "label " + std::to_string(i));
        same(a.badges[i], b.badges[i], "badge " + std::to_string(i));
    }
}

struct Change {
    const char* name;
    // Runs once on a scene already laid out and once on a new one, so it must depend only on the
    // scene it is given.
    std::function<void(ListScene&)> apply;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class IncrementalLayout : public ::testing::TestWithParam<Change> {};

TEST_P(IncrementalLayout, relayout_after_a_change_equals_a_fresh_layout) {
    ListScene incremental(30);
    // This first layout is what makes the test incremental: it gives the tree earlier results that
    // the change below must invalidate. The fresh scene gets the same change before its only
    // layout.
    compute_layout(incremental.tree, incremental.root, {800, 600}, 1.0f);
    GetParam().apply(incremental);
    compute_layout(incremental.tree, incremental.root, {800, 600}, 1.0f);

    ListScene fresh(30);
    GetParam().apply(fresh);
    compute_layout(fresh.tree, fresh.root, {800, 600}, 1.0f);
    expect_same_layout(incremental, fresh);
}

// The last argument turns each change's name into the test's suffix, so names must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Changes, IncrementalLayout,
    ::testing::Values(
        Change{"text_grows_and_wraps", [](ListScene& s) { s.set_label(s.labels[12], 900.0f); }},
        Change{"badge_resized", [](ListScene& s) { s.tree.set_style(s.badges[3], sized(px(60), px(45))); }},
        Change{"row_hidden_by_display_none",
               [](ListScene& s) {
                   // Edits a copy of the current style, so every field other than display keeps
                   // its value when it is set back.
                   Style st = s.tree.style(s.rows[5]);
                   st.display = Display::None;
                   s.tree.set_style(s.rows[5], st);
               }},
        Change{"root_narrowed",
               [](ListScene& s) {
                   // At 150 px a row leaves 150 - 6 - 5 - 20 = 119 px for its label, more than the
                   // widest label of 106, so the boxes narrow without any text wrapping.
                   Style st = s.tree.style(s.root);
                   st.width = px(150);
                   s.tree.set_style(s.root, st);
               }},
        Change{"child_moved_to_another_row", [](ListScene& s) { s.tree.add_child(s.rows[0], s.badges[9]); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IncrementalLayoutCost, one_changed_text_is_the_only_one_measured_again) {
    ListScene s(50);
    compute_layout(s.tree, s.root, {800, 600}, 1.0f);
    // Proves the counter works; without this, the zero expected below could pass for the wrong
    // reason.
    ASSERT_GT(*s.calls, 0);

    *s.calls = 0;
    compute_layout(s.tree, s.root, {800, 600}, 1.0f);
    EXPECT_EQ(*s.calls, 0) << "nothing changed, nothing is measured";

    // Copied as a number before the label changes, because the next layout replaces the position.
    const float before = s.tree.layout(s.rows[21]).position.y;
    // Now 3 lines at 400 - 6 - 25 px: the row grows from 26 to 36 px.
    s.set_label(s.labels[20], 1000.0f);
    // No mark_dirty() call comes before this: setting a new measure function must be enough to
    // have the label measured again.
    compute_layout(s.tree, s.root, {800, 600}, 1.0f);
    EXPECT_GT(*s.calls, 0);
    // One label may be measured several times in a layout, under different available widths, so
    // this count serves as the reference instead of 1.
    const int calls_for_one_text = *s.calls;
    *s.calls = 0;
    // Marks the label dirty without changing its content. The same number of calls shows that no
    // other label was measured along with it.
    s.tree.mark_dirty(s.labels[20]);
    compute_layout(s.tree, s.root, {800, 600}, 1.0f);
    EXPECT_EQ(*s.calls, calls_for_one_text) << "only the dirty label is measured";
    EXPECT_FLOAT_EQ(s.tree.layout(s.rows[21]).position.y, before + 10.0f) << "the rows below moved down";
}

}  // namespace
}  // namespace engine::ui

namespace engine::ui {
namespace {

// Random trees edited step by step: after each edit, the incremental relayout must give the
// boxes a fresh tree with the same content gives. Catches cache entries that outlive a change.
struct RandomTree {
    // The source of every random choice here, so a seed repeats its tree and edits. The standard
    // fixes the engine's output but not that of the distributions, so another standard library may
    // build a different tree from the same seed.
    std::mt19937 rng;
    LayoutTree tree;
    std::vector<NodeId> nodes;
    // styles, kids and leaf_width run in parallel: index i describes one node in all three, and
    // index 0 is the root.
    std::vector<Style> styles;
    std::vector<std::vector<std::size_t>> kids;  // by index into nodes
    std::vector<float> leaf_width;               // < 0: no measure

    explicit RandomTree(unsigned seed) : rng(seed) {}

    // Chooses by position, so a repeated value is more likely: {0, 0, 1, 2} gives 0 half the time.
    // The list must not be empty, or size() - 1 wraps around.
    float pick(std::initializer_list<float> v) {
        return *(v.begin() + std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng));
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

    Val length() {
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
            case 0: return auto_val();
            case 1: return px(pick({0, 10, 25, 60, 120}));
            default: return percent(pick({10, 50, 100}));
        }
    }

    // Most fields are set only by chance and otherwise keep their defaults, so the trees mix plain
    // nodes with rare cases such as scrolling, absolute position and no display. The order of the
    // draws matters: adding or moving one changes the tree that each seed gives.
    Style random_style() {
        Style s;
        s.flex_direction = chance(0.5) ? FlexDirection::Row : FlexDirection::Column;
        if (chance(0.4)) s.width = length();
        if (chance(0.4)) s.height = length();
        if (chance(0.2)) s.min_width = px(pick({5, 40}));
        if (chance(0.2)) s.max_height = percent(50);
        s.flex_grow = pick({0, 0, 1, 2});
        s.flex_shrink = pick({1, 1, 0, 3});
        if (chance(0.2)) s.flex_basis = length();
        s.padding = Edges::all(pick({0, 0, 3}));
        s.margin.left = pick({0, 0, -4, 6});
        s.align_items = chance(0.5) ? AlignItems::Stretch : AlignItems::Center;
        s.justify_content = chance(0.5) ? JustifyContent::Start : JustifyContent::SpaceBetween;
        s.column_gap = pick({0, 4});
        if (chance(0.1)) s.overflow.y = OverflowAxis::Scroll;
        if (chance(0.1)) {
            s.position_type = PositionType::Absolute;
            s.left = percent(10);
            s.top = px(5);
        }
        if (chance(0.05)) s.display = Display::None;
        return s;
    }

    // Each node after the first gets a parent with a lower index, which makes the result one
    // connected tree without cycles. The root keeps a default style with a fixed size of 400 by
    // 300, so it is always displayed and percentages below it have a definite size to start from.
    void build(int count) {
        for (int i = 0; i < count; ++i) {
            styles.push_back(i == 0 ? Style{} : random_style());
            kids.emplace_back();
            leaf_width.push_back(-1.0f);
            if (i > 0)
                kids[std::uniform_int_distribution<std::size_t>(0, static_cast<std::size_t>(i) - 1)(rng)].push_back(i);
        }
        styles[0].width = px(400);
        styles[0].height = px(300);
        for (std::size_t i = 0; i < kids.size(); ++i)
            if (kids[i].empty() && chance(0.6)) leaf_width[i] = pick({20, 75, 180});
    }

    // Text-like leaf with 12 px lines. It captures only the width, so the function stays valid
    // apart from the RandomTree that made it. A 180 px leaf given 50 px takes ceil(3.6) = 4 lines
    // and is 48 px high.
    static MeasureFn leaf(float width) {
        return [width](std::optional<float> known, AvailableSpace avail) {
            float w = width;
            // A leaf can be narrower than 20 px, since edit() may choose 10. Taking the smaller
            // value keeps the minimum from exceeding the full width, here and as the lower bound
            // of the clamp below.
            if (avail.kind == AvailableSpace::Kind::MinContent) w = std::min(width, 20.0f);
            if (avail.kind == AvailableSpace::Kind::Definite)
                w = std::clamp(avail.value, std::min(width, 20.0f), width);
            w = known.value_or(w);
            // A known width may be 0; dividing by at least 1 keeps the height finite.
            return Vec2{w, 12.0f * std::ceil(width / std::max(w, 1.0f))};
        };
    }

    // Creates the whole tree from the description (a fresh tree) or updates an existing one.
    void realise(LayoutTree& t, std::vector<NodeId>& ids) const {
        // All nodes are created before any are linked, because children have higher indexes than
        // their parents and their ids must already exist. Measure functions are not set here, so
        // the caller installs them before computing the layout.
        if (ids.empty())
            for (const Style& s : styles) ids.push_back(t.add_node(s));
        for (std::size_t i = 0; i < styles.size(); ++i) {
            t.set_style(ids[i], styles[i]);
            std::vector<NodeId> c;
            for (std::size_t k : kids[i]) c.push_back(ids[k]);
            t.set_children(ids[i], c);
        }
    }

    void edit() {
        // Starts at 1, so the root keeps its fixed size. The tree needs at least two nodes for
        // this range to be valid.
        const std::size_t i = std::uniform_int_distribution<std::size_t>(1, styles.size() - 1)(rng);
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
            case 0: styles[i] = random_style(); break;
            case 1:
                // Only a node that already has a measured width gets a new one; for others this
                // edit changes nothing. No edit touches kids, so the shape of the tree stays as
                // built.
                if (leaf_width[i] >= 0.0f) leaf_width[i] = pick({10, 60, 240});
                break;
            default: styles[i].width = length(); break;
        }
    }
};

TEST(IncrementalLayoutEdits, random_edits_give_the_same_boxes_as_a_fresh_layout) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        RandomTree r(seed);
        r.build(60);
        LayoutTree live;
        std::vector<NodeId> live_ids;
        r.realise(live, live_ids);
        // -2 matches no width in use, so the first step installs every leaf's measure function.
        std::vector<float> live_leaf(r.leaf_width.size(), -2.0f);
        for (int step = 0; step < 25; ++step) {
            // Only leaves whose width changed get a new function. Replacing all of them would have
            // every leaf measured again and hide results wrongly kept from earlier steps.
            for (std::size_t i = 0; i < r.leaf_width.size(); ++i)
                if (r.leaf_width[i] >= 0.0f && live_leaf[i] != r.leaf_width[i]) {
                    live.set_measure(live_ids[i], RandomTree::leaf(r.leaf_width[i]));
                    live_leaf[i] = r.leaf_width[i];
                }
            compute_layout(live, live_ids[0], {800, 600}, 1.0f);

            // Built anew at each step from the same description, so nothing from an earlier layout
            // can reach the boxes used as the reference.
            LayoutTree fresh;
            std::vector<NodeId> fresh_ids;
            r.realise(fresh, fresh_ids);
            for (std::size_t i = 0; i < r.leaf_width.size(); ++i)
                if (r.leaf_width[i] >= 0.0f) fresh.set_measure(fresh_ids[i], RandomTree::leaf(r.leaf_width[i]));
            compute_layout(fresh, fresh_ids[0], {800, 600}, 1.0f);

            for (std::size_t i = 0; i < live_ids.size(); ++i) {
                const NodeLayout& a = live.layout(live_ids[i]);
                const NodeLayout& b = fresh.layout(fresh_ids[i]);
                // Stops at the first difference, as later nodes and steps would often repeat it.
                // The seed and step in the message are enough to reproduce the case.
                ASSERT_EQ(a.displayed, b.displayed) << "seed " << seed << " step " << step << " node " << i;
                ASSERT_EQ(a.position, b.position) << "seed " << seed << " step " << step << " node " << i;
                ASSERT_EQ(a.size, b.size) << "seed " << seed << " step " << step << " node " << i;
            }
            // The edit comes after the comparison, so step 0 checks the unedited tree and step n
            // the tree after n edits. realise() then carries the new styles into the live tree,
            // while changed leaf widths follow at the top of the next step.
            r.edit();
            r.realise(live, live_ids);
        }
    }
}

}  // namespace
}  // namespace engine::ui
