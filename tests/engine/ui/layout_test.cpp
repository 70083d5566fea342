// Behaviour of the layout tree that a browser cannot show: scroll positions written back,
// incremental relayout, measure counting and the physical scale. The flexbox rules themselves
// are checked against a browser by the layout fixtures.

#include "engine/ui/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <ostream>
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
    item.flex_shrink = 0;
    items.push_back(t.add_node(item));
    t.add_child(root, items.back());
  }
  // Content: 4 × 50 + 10 padding = 210, view 100: the offset can reach 110.
  t.set_scroll_position(root, {0.0f, 500.0f});
  compute_layout(t, root, {800, 600}, 1.0f);
  EXPECT_FLOAT_EQ(t.scroll_position(root).y, 110.0f);
  EXPECT_FLOAT_EQ(t.layout(root).scroll_position.y, 110.0f);
  EXPECT_FLOAT_EQ(t.layout(root).content_size.y, 210.0f);
  EXPECT_FLOAT_EQ(t.layout(items[0]).position.y, -110.0f);
  EXPECT_FLOAT_EQ(t.layout(items[3]).position.y, 40.0f);

  // Content shrinking below the view pulls the offset back to 0; negative offsets clamp too.
  t.remove_node(items[3]);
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
  const NodeId child = t.add_node(sized(px(192.2f), px(1.7f)));
  t.add_child(root, child);
  compute_layout(t, root, {1280, 720}, 1.5f);
  const NodeLayout& l = t.layout(child);
  EXPECT_FLOAT_EQ(l.position.x, 10.5f);
  EXPECT_FLOAT_EQ(l.physical_position.x, 15.75f);
  EXPECT_FLOAT_EQ(l.physical_size.x, 192.2f * 1.5f);
  EXPECT_FLOAT_EQ(l.physical_size.y, 1.7f * 1.5f);
  EXPECT_FLOAT_EQ(l.inverse_scale_factor, 1.0f / 1.5f);
  EXPECT_FLOAT_EQ(l.center().x, 10.5f + 96.1f);
}

// A tree shaped like a list of rows, each with a label leaf, so that a change deep inside can
// be compared against a fresh layout of the changed tree.
struct ListScene {
  LayoutTree tree;
  NodeId root = 0;
  std::vector<NodeId> rows, labels, badges;
  std::vector<float> label_widths;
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
    tree.set_measure(label, [counter, width](std::optional<float> known, AvailableSpace avail) {
      ++*counter;
      float w = width;
      if (avail.kind == AvailableSpace::Kind::MinContent) w = 30.0f;
      if (avail.kind == AvailableSpace::Kind::Definite) w = std::clamp(avail.value, 30.0f, width);
      w = known.value_or(w);
      const float lines = w <= 0.0f ? 1.0f : std::ceil(width / w);
      return Vec2{w, 10.0f * lines};
    });
  }
};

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
  std::function<void(ListScene&)> apply;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class IncrementalLayout : public ::testing::TestWithParam<Change> {};

TEST_P(IncrementalLayout, relayout_after_a_change_equals_a_fresh_layout) {
  ListScene incremental(30);
  compute_layout(incremental.tree, incremental.root, {800, 600}, 1.0f);
  GetParam().apply(incremental);
  compute_layout(incremental.tree, incremental.root, {800, 600}, 1.0f);

  ListScene fresh(30);
  GetParam().apply(fresh);
  compute_layout(fresh.tree, fresh.root, {800, 600}, 1.0f);
  expect_same_layout(incremental, fresh);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, IncrementalLayout,
    ::testing::Values(
        Change{"text_grows_and_wraps", [](ListScene& s) { s.set_label(s.labels[12], 900.0f); }},
        Change{"badge_resized", [](ListScene& s) { s.tree.set_style(s.badges[3], sized(px(60), px(45))); }},
        Change{"row_hidden_by_display_none",
               [](ListScene& s) {
                 Style st = s.tree.style(s.rows[5]);
                 st.display = Display::None;
                 s.tree.set_style(s.rows[5], st);
               }},
        Change{"root_narrowed",
               [](ListScene& s) {
                 Style st = s.tree.style(s.root);
                 st.width = px(150);
                 s.tree.set_style(s.root, st);
               }},
        Change{"child_moved_to_another_row", [](ListScene& s) { s.tree.add_child(s.rows[0], s.badges[9]); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IncrementalLayoutCost, one_changed_text_is_the_only_one_measured_again) {
  ListScene s(50);
  compute_layout(s.tree, s.root, {800, 600}, 1.0f);
  ASSERT_GT(*s.calls, 0);

  *s.calls = 0;
  compute_layout(s.tree, s.root, {800, 600}, 1.0f);
  EXPECT_EQ(*s.calls, 0) << "nothing changed, nothing is measured";

  const float before = s.tree.layout(s.rows[21]).position.y;
  // Now 3 lines at 400 - 6 - 25 px: the row grows from 26 to 36 px.
  s.set_label(s.labels[20], 1000.0f);
  compute_layout(s.tree, s.root, {800, 600}, 1.0f);
  EXPECT_GT(*s.calls, 0);
  const int calls_for_one_text = *s.calls;
  *s.calls = 0;
  s.tree.mark_dirty(s.labels[20]);
  compute_layout(s.tree, s.root, {800, 600}, 1.0f);
  EXPECT_EQ(*s.calls, calls_for_one_text) << "only the dirty label is measured";
  EXPECT_FLOAT_EQ(s.tree.layout(s.rows[21]).position.y, before + 10.0f) << "the rows below moved down";
}

}  // namespace
}  // namespace engine::ui
