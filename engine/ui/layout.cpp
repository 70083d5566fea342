#include "engine/ui/layout.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

namespace engine::ui {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

constexpr std::uint8_t kDefW = 1;
constexpr std::uint8_t kDefH = 2;
constexpr std::uint8_t kPerform = 4;

std::optional<float> resolve(Val v, std::optional<float> basis) {
  switch (v.unit) {
    case Val::Unit::Px:
      return v.value;
    case Val::Unit::Percent:
      if (basis) return *basis * v.value / 100.0f;
      return std::nullopt;
    case Val::Unit::Auto:
      break;
  }
  return std::nullopt;
}

// min wins over max, as in CSS.
float clamp_size(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

AvailableSpace shrink_space(AvailableSpace a, float by) {
  if (a.kind != AvailableSpace::Kind::Definite) return a;
  return AvailableSpace::definite(std::max(0.0f, a.value - by));
}

AlignSelf resolved_align(const Style& parent, const Style& child) {
  if (child.align_self != AlignSelf::Auto) return child.align_self;
  switch (parent.align_items) {
    case AlignItems::Stretch: return AlignSelf::Stretch;
    case AlignItems::Center: return AlignSelf::Center;
    case AlignItems::Start: return AlignSelf::Start;
    case AlignItems::FlexStart: return AlignSelf::FlexStart;
    case AlignItems::End: return AlignSelf::End;
  }
  return AlignSelf::Stretch;
}

float align_offset(AlignSelf a, float free) {
  switch (a) {
    case AlignSelf::End: return free;
    case AlignSelf::Center: return free * 0.5f;
    default: return 0.0f;
  }
}

}  // namespace

bool LayoutTree::CacheKey::operator==(const CacheKey& o) const {
  return same(known_w, o.known_w) && same(known_h, o.known_h) && avail_w == o.avail_w &&
         avail_h == o.avail_h && flags == o.flags;
}

NodeId LayoutTree::add_node(const Style& style) {
  NodeId id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
    nodes_[id] = Node{};
  } else {
    id = static_cast<NodeId>(nodes_.size());
    nodes_.emplace_back();
  }
  nodes_[id].style = style;
  return id;
}

void LayoutTree::remove_node(NodeId node) {
  if (NodeId p = nodes_[node].parent; p != kNoNode) {
    auto& siblings = nodes_[p].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    invalidate(p);
  }
  std::vector<NodeId> stack{node};
  while (!stack.empty()) {
    NodeId n = stack.back();
    stack.pop_back();
    for (NodeId c : nodes_[n].children) stack.push_back(c);
    nodes_[n] = Node{};
    nodes_[n].alive = false;
    free_.push_back(n);
  }
}

void LayoutTree::set_style(NodeId node, const Style& style) {
  if (nodes_[node].style == style) return;
  nodes_[node].style = style;
  invalidate(node);
}

void LayoutTree::add_child(NodeId parent, NodeId child) {
  if (NodeId old = nodes_[child].parent; old != kNoNode) {
    auto& siblings = nodes_[old].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    invalidate(old);
  }
  nodes_[parent].children.push_back(child);
  nodes_[child].parent = parent;
  invalidate(parent);
}

void LayoutTree::set_children(NodeId parent, std::vector<NodeId> children) {
  if (nodes_[parent].children == children) return;
  for (NodeId c : nodes_[parent].children) nodes_[c].parent = kNoNode;
  for (NodeId c : children) {
    if (NodeId old = nodes_[c].parent; old != kNoNode && old != parent) {
      auto& siblings = nodes_[old].children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), c), siblings.end());
      invalidate(old);
    }
    nodes_[c].parent = parent;
  }
  nodes_[parent].children = std::move(children);
  invalidate(parent);
}

void LayoutTree::set_measure(NodeId node, MeasureFn measure) {
  nodes_[node].measure = std::move(measure);
  invalidate(node);
}

void LayoutTree::mark_dirty(NodeId node) { invalidate(node); }

void LayoutTree::invalidate(NodeId node) {
  // Ancestors cached sizes that depended on this node; clearing stops at the first ancestor
  // already cleared, since its own ancestors were cleared with it.
  for (NodeId n = node; n != kNoNode; n = nodes_[n].parent) {
    Node& x = nodes_[n];
    if (n != node && x.size_cache.empty() && !x.layout_cache) break;
    x.size_cache.clear();
    x.layout_cache.reset();
  }
}

class LayoutPass {
 public:
  explicit LayoutPass(LayoutTree& tree) : t_(tree) {}

  struct Input {
    std::optional<float> known_w;
    std::optional<float> known_h;
    bool def_w = false;
    bool def_h = false;
    AvailableSpace avail_w;
    AvailableSpace avail_h;
  };

  Vec2 compute(NodeId id, const Input& in, bool perform) {
    LayoutTree::Node& n = t_.nodes_[id];
    LayoutTree::CacheKey key{in.known_w.value_or(kNone), in.known_h.value_or(kNone), in.avail_w,
                             in.avail_h,
                             static_cast<std::uint8_t>((in.def_w ? kDefW : 0) | (in.def_h ? kDefH : 0))};
    if (n.layout_cache && n.layout_cache->key == key) return n.layout_cache->size;
    if (!perform) {
      for (const auto& e : n.size_cache)
        if (e.key == key) return e.size;
    }
    Vec2 size = n.measure && n.children.empty() ? compute_leaf(id, in, perform) : compute_flex(id, in, perform);
    if (perform) {
      n.size = size;
      n.layout_cache = LayoutTree::CacheEntry{key, size};
    } else {
      if (n.size_cache.size() >= 8) n.size_cache.erase(n.size_cache.begin());
      n.size_cache.push_back({key, size});
    }
    return size;
  }

 private:
  Vec2 compute_leaf(NodeId id, const Input& in, bool perform) {
    LayoutTree::Node& n = t_.nodes_[id];
    const Style& s = n.style;
    float pbx = s.padding.left + s.padding.right + s.border.left + s.border.right;
    float pby = s.padding.top + s.padding.bottom + s.border.top + s.border.bottom;
    Vec2 result;
    if (in.known_w && in.known_h) {
      result = {*in.known_w, *in.known_h};
    } else {
      std::optional<float> content_w;
      if (in.known_w) content_w = std::max(0.0f, *in.known_w - pbx);
      Vec2 m = n.measure(content_w, shrink_space(in.avail_w, pbx));
      result = {in.known_w.value_or(m.x + pbx), in.known_h.value_or(m.y + pby)};
    }
    if (perform) {
      n.content_extent = {result.x - s.border.left - s.border.right, result.y - s.border.top - s.border.bottom};
      n.overflow_extent = result;
    }
    return result;
  }

  struct Item {
    NodeId id;
    float m_start, m_end, c_start, c_end;  // margins on the main and cross axis
    std::optional<float> main_style, cross_style;
    float min_main, max_main, min_cross, max_cross;
    float pb_main;
    float base, hyp, target, cross;
    bool frozen, cross_definite;
    // The automatic minimum costs a measurement; it is taken only once it can matter.
    bool min_pending;
    bool stretch;
    bool base_from_content;
    bool cross_def_definite;
    std::optional<float> cross_def;
    AvailableSpace item_avail_cross;
    AlignSelf align;
    float outer_target() const { return target + m_start + m_end; }
  };

  Vec2 compute_flex(NodeId id, const Input& in, bool perform) {
    LayoutTree::Node& node = t_.nodes_[id];
    const Style& s = node.style;
    const bool row = s.flex_direction == FlexDirection::Row;
    const float pl = s.padding.left + s.border.left, pr = s.padding.right + s.border.right;
    const float pt = s.padding.top + s.border.top, pbm = s.padding.bottom + s.border.bottom;
    const float pbx = pl + pr, pby = pt + pbm;

    std::optional<float> inner_w, inner_h;
    if (in.known_w) inner_w = std::max(0.0f, *in.known_w - pbx);
    if (in.known_h) inner_h = std::max(0.0f, *in.known_h - pby);
    // A column of unknown width settles its width first, from its items' widths, as a block
    // does: its items' heights depend on the width they are stretched to.
    if (!row && !inner_w) inner_w = intrinsic_column_width(node, in, pbx, pby);
    // Widths always resolve percentages once known; only heights can stay indefinite (an auto
    // height waits for its content).
    const std::optional<float> basis_w = inner_w;
    std::optional<float> basis_h;
    if (in.def_h && inner_h) basis_h.emplace(*inner_h);
    const AvailableSpace child_avail_w = inner_w ? AvailableSpace::definite(*inner_w) : shrink_space(in.avail_w, pbx);
    const AvailableSpace child_avail_h = inner_h ? AvailableSpace::definite(*inner_h) : shrink_space(in.avail_h, pby);

    std::optional<float>& inner_main = row ? inner_w : inner_h;
    std::optional<float>& inner_cross = row ? inner_h : inner_w;
    const bool main_definite = row ? basis_w.has_value() : basis_h.has_value();
    const bool cross_definite = row ? basis_h.has_value() : basis_w.has_value();
    const AvailableSpace avail_main = row ? child_avail_w : child_avail_h;
    const AvailableSpace avail_cross = row ? child_avail_h : child_avail_w;
    const float gap = row ? s.column_gap : s.row_gap;

    // Asks a child for its border-box size, with main/cross mapped to width/height.
    auto measure_child = [&](NodeId c, std::optional<float> km, std::optional<float> kc, bool dm, bool dc,
                             AvailableSpace am, AvailableSpace ac) {
      Input ci;
      ci.known_w = row ? km : kc;
      ci.known_h = row ? kc : km;
      ci.def_w = row ? dm : dc;
      ci.def_h = row ? dc : dm;
      ci.avail_w = row ? am : ac;
      ci.avail_h = row ? ac : am;
      Vec2 r = compute(c, ci, false);
      return row ? std::pair{r.x, r.y} : std::pair{r.y, r.x};
    };

    auto ensure_min = [&](Item& it) {
      if (!it.min_pending) return;
      it.min_pending = false;
      float m = measure_child(it.id, std::nullopt, it.cross_def, false, it.cross_def_definite,
                              AvailableSpace::min_content(), it.item_avail_cross)
                    .first;
      if (it.main_style) m = std::min(m, *it.main_style);
      m = std::min(m, it.max_main);
      it.min_main = std::max(m, it.pb_main);
    };

    // Item lists are reused per nesting depth: a layout pass allocates them once, not per node.
    if (item_pool_.size() <= depth_) item_pool_.emplace_back();
    std::vector<Item>& items = item_pool_[depth_];
    items.clear();
    struct DepthGuard {
      std::size_t& d;
      explicit DepthGuard(std::size_t& depth) : d(depth) { ++d; }
      ~DepthGuard() { --d; }
    } depth_guard(depth_);
    for (NodeId c : node.children) {
      const Style& cs = t_.nodes_[c].style;
      if (cs.display == Display::None || cs.position_type == PositionType::Absolute) continue;
      Item it{};
      it.id = c;
      const float cpl = cs.padding.left + cs.border.left + cs.padding.right + cs.border.right;
      const float cpt = cs.padding.top + cs.border.top + cs.padding.bottom + cs.border.bottom;
      it.pb_main = row ? cpl : cpt;
      const float pb_cross = row ? cpt : cpl;
      it.m_start = row ? cs.margin.left : cs.margin.top;
      it.m_end = row ? cs.margin.right : cs.margin.bottom;
      it.c_start = row ? cs.margin.top : cs.margin.left;
      it.c_end = row ? cs.margin.bottom : cs.margin.right;
      const std::optional<float> bm = row ? basis_w : basis_h;
      const std::optional<float> bc = row ? basis_h : basis_w;
      it.main_style = resolve(row ? cs.width : cs.height, bm);
      it.cross_style = resolve(row ? cs.height : cs.width, bc);
      std::optional<float> min_main = resolve(row ? cs.min_width : cs.min_height, bm);
      it.max_main = std::max(resolve(row ? cs.max_width : cs.max_height, bm).value_or(kInf), it.pb_main);
      it.min_cross = std::max(resolve(row ? cs.min_height : cs.min_width, bc).value_or(0.0f), pb_cross);
      it.max_cross = resolve(row ? cs.max_height : cs.max_width, bc).value_or(kInf);
      if (it.main_style) it.main_style = clamp_size(*it.main_style, it.pb_main, kInf);
      it.align = resolved_align(s, cs);
      // Only an auto cross size stretches: a percentage of an indefinite size stays content-sized.
      it.stretch = it.align == AlignSelf::Stretch && (row ? cs.height : cs.width).is_auto();
      const bool stretch = it.stretch;

      // The cross size the item will have whatever its main size, where it is already known.
      std::optional<float> cross_def;
      bool cross_def_definite = false;
      if (it.cross_style) {
        cross_def = clamp_size(*it.cross_style, it.min_cross, it.max_cross);
        cross_def_definite = true;
      } else if (stretch && inner_cross) {
        cross_def = clamp_size(*inner_cross - it.c_start - it.c_end, it.min_cross, it.max_cross);
        cross_def_definite = cross_definite;
      }
      const AvailableSpace item_avail_cross = shrink_space(avail_cross, it.c_start + it.c_end);
      const AvailableSpace content_main_space = avail_main.kind == AvailableSpace::Kind::MinContent
                                                    ? AvailableSpace::min_content()
                                                    : AvailableSpace::max_content();
      auto content_main = [&](AvailableSpace space) {
        return measure_child(c, std::nullopt, cross_def, false, cross_def_definite, space, item_avail_cross).first;
      };

      const std::optional<float> flex_basis = resolve(cs.flex_basis, bm);
      if (flex_basis) {
        it.base = std::max(*flex_basis, it.pb_main);
      } else if (it.main_style) {
        it.base = *it.main_style;
      } else {
        it.base = content_main(content_main_space);
        it.base_from_content = content_main_space.kind == AvailableSpace::Kind::MaxContent;
      }
      it.cross_def = cross_def;
      it.cross_def_definite = cross_def_definite;
      it.item_avail_cross = item_avail_cross;

      // The automatic minimum: an item that shows its overflow does not shrink below its
      // content; one that clips or scrolls may shrink to nothing. Clipping or scrolling on
      // either axis counts, as a browser makes such a box a scroll container on both.
      const bool clips = cs.overflow.x != OverflowAxis::Visible || cs.overflow.y != OverflowAxis::Visible;
      if (min_main) {
        it.min_main = std::max(*min_main, it.pb_main);
      } else if (clips) {
        it.min_main = it.pb_main;
      } else {
        // The content minimum never exceeds a base size taken from the content or from the
        // item's own size, so there it only matters when the line shrinks.
        it.min_pending = true;
        it.min_main = it.pb_main;
        if (flex_basis) ensure_min(it);
      }
      it.hyp = clamp_size(it.base, it.min_main, it.max_main);
      it.target = it.hyp;
      items.push_back(it);
    }

    const float total_gaps = items.empty() ? 0.0f : gap * static_cast<float>(items.size() - 1);

    if (!inner_main) {
      float sum = total_gaps;
      if (row) {
        // Intrinsic width of a row: between the sums of the min-content and max-content
        // contributions of its items. A contribution is the item's own width or its content,
        // held to its flex base size where it may not grow (at most) or not shrink (at least),
        // then to its min and max.
        const bool need_min = avail_main.kind != AvailableSpace::Kind::MaxContent;
        float sum_min = total_gaps, sum_max = total_gaps;
        for (Item& it : items) {
          ensure_min(it);
          const Style& cs = t_.nodes_[it.id].style;
          auto contribution = [&](float v) {
            if (cs.flex_grow == 0.0f) v = std::min(v, it.base);
            if (cs.flex_shrink == 0.0f) v = std::max(v, it.base);
            return clamp_size(v, it.min_main, it.max_main);
          };
          auto content = [&](AvailableSpace space) {
            return measure_child(it.id, std::nullopt, it.cross_def, false, it.cross_def_definite, space,
                                 it.item_avail_cross)
                .first;
          };
          const float outer = it.m_start + it.m_end;
          float cmax = 0.0f, cmin = 0.0f;
          if (it.main_style) {
            cmax = cmin = contribution(*it.main_style);
          } else {
            cmax = contribution(it.base_from_content ? it.base : content(AvailableSpace::max_content()));
            if (need_min) cmin = contribution(content(AvailableSpace::min_content()));
          }
          sum_min += cmin + outer;
          sum_max += cmax + outer;
        }
        if (avail_main.kind == AvailableSpace::Kind::MaxContent)
          sum = sum_max;
        else if (avail_main.kind == AvailableSpace::Kind::MinContent)
          sum = sum_min;
        else
          sum = std::min(sum_max, std::max(sum_min, avail_main.value));
      } else {
        for (const Item& it : items) sum += it.hyp + it.m_start + it.m_end;
      }
      inner_main = std::max(0.0f, sum);
    }

    resolve_flexible_lengths(items, *inner_main, total_gaps, ensure_min);

    // Cross sizes.
    for (Item& it : items) {
      if (it.cross_style) {
        it.cross = clamp_size(*it.cross_style, it.min_cross, it.max_cross);
        it.cross_definite = true;
      } else if (it.stretch && inner_cross) {
        it.cross = clamp_size(*inner_cross - it.c_start - it.c_end, it.min_cross, it.max_cross);
        it.cross_definite = true;
      } else {
        AvailableSpace ac = shrink_space(avail_cross, it.c_start + it.c_end);
        it.cross = clamp_size(measure_child(it.id, it.target, std::nullopt, it.main_style || main_definite, false,
                                            AvailableSpace::definite(it.target), ac)
                                  .second,
                              it.min_cross, it.max_cross);
        it.cross_definite = false;
      }
    }
    if (!inner_cross) {
      float line = 0.0f;
      for (const Item& it : items) line = std::max(line, it.cross + it.c_start + it.c_end);
      inner_cross = line;
      for (Item& it : items) {
        if (it.stretch) {
          it.cross = clamp_size(line - it.c_start - it.c_end, it.min_cross, it.max_cross);
          it.cross_definite = true;
        }
      }
    }

    const Vec2 size{in.known_w.value_or(*inner_w + pbx), in.known_h.value_or(*inner_h + pby)};
    if (!perform) return size;

    // Main axis placement.
    float used = total_gaps;
    for (const Item& it : items) used += it.outer_target();
    const float free = *inner_main - used;
    float offset = 0.0f, between = gap;
    switch (s.justify_content) {
      case JustifyContent::Start:
      case JustifyContent::FlexStart:
        break;
      case JustifyContent::End:
        offset = free;
        break;
      case JustifyContent::Center:
        offset = free * 0.5f;
        break;
      case JustifyContent::SpaceBetween:
        if (items.size() > 1 && free > 0.0f) between += free / static_cast<float>(items.size() - 1);
        break;
    }
    const float main_start = row ? pl : pt;
    const float cross_start = row ? pt : pl;
    for (const Item& it : items) {
      LayoutTree::Node& cn = t_.nodes_[it.id];
      const Style& cs = cn.style;
      float main_pos = main_start + offset + it.m_start;
      AlignSelf a = it.align;
      float cross_free = *inner_cross - it.cross - it.c_start - it.c_end;
      float cross_pos = cross_start + it.c_start + align_offset(a, cross_free);
      offset += it.outer_target() + between;

      Input ci;
      const bool dm = it.main_style.has_value() || main_definite;
      ci.known_w = row ? it.target : it.cross;
      ci.known_h = row ? it.cross : it.target;
      ci.def_w = row ? dm : it.cross_definite;
      ci.def_h = row ? it.cross_definite : dm;
      ci.avail_w = AvailableSpace::definite(*ci.known_w);
      ci.avail_h = AvailableSpace::definite(*ci.known_h);
      compute(it.id, ci, true);
      Vec2 pos = row ? Vec2{main_pos, cross_pos} : Vec2{cross_pos, main_pos};
      // A relative node keeps its place in the flow and is only drawn shifted.
      const std::optional<float> l = resolve(cs.left, inner_w), r = resolve(cs.right, inner_w);
      const std::optional<float> tp = resolve(cs.top, inner_h), b = resolve(cs.bottom, inner_h);
      pos.x += l ? *l : (r ? -*r : 0.0f);
      pos.y += tp ? *tp : (b ? -*b : 0.0f);
      cn.rel_position = pos;
    }

    layout_absolute_children(id, size, *inner_w, *inner_h);
    compute_extents(id, size);
    return size;
  }

  float intrinsic_column_width(const LayoutTree::Node& node, const Input& in, float pbx, float pby) {
    const bool need_min = in.avail_w.kind != AvailableSpace::Kind::MaxContent;
    float widest_min = 0.0f, widest_max = 0.0f;
    for (NodeId c : node.children) {
      const Style& cs = t_.nodes_[c].style;
      if (cs.display == Display::None || cs.position_type == PositionType::Absolute) continue;
      const float cpbx = cs.padding.left + cs.padding.right + cs.border.left + cs.border.right;
      const float lo = std::max(resolve(cs.min_width, std::nullopt).value_or(0.0f), cpbx);
      const float hi = resolve(cs.max_width, std::nullopt).value_or(kInf);
      const float mx = cs.margin.left + cs.margin.right;
      float wmin = 0.0f, wmax = 0.0f;
      if (const std::optional<float> w = resolve(cs.width, std::nullopt)) {
        wmin = wmax = clamp_size(*w, lo, hi);
      } else {
        Input q;
        q.avail_h = shrink_space(in.avail_h, pby);
        q.avail_w = AvailableSpace::max_content();
        wmax = clamp_size(compute(c, q, false).x, lo, hi);
        if (need_min) {
          q.avail_w = AvailableSpace::min_content();
          wmin = clamp_size(compute(c, q, false).x, lo, hi);
        }
      }
      widest_min = std::max(widest_min, wmin + mx);
      widest_max = std::max(widest_max, wmax + mx);
    }
    switch (in.avail_w.kind) {
      case AvailableSpace::Kind::MaxContent: return widest_max;
      case AvailableSpace::Kind::MinContent: return widest_min;
      case AvailableSpace::Kind::Definite: break;
    }
    return std::min(widest_max, std::max(widest_min, in.avail_w.value - pbx));
  }

  template <typename EnsureMin>
  void resolve_flexible_lengths(std::vector<Item>& items, float inner_main, float total_gaps, EnsureMin& ensure_min) {
    float used = total_gaps;
    for (const Item& it : items) used += it.hyp + it.m_start + it.m_end;
    const float initial_free_hyp = inner_main - used;
    if (initial_free_hyp == 0.0f) return;
    const bool growing = initial_free_hyp > 0.0f;
    if (!growing)
      for (Item& it : items)
        if (t_.nodes_[it.id].style.flex_shrink != 0.0f) ensure_min(it);
    for (Item& it : items) {
      const Style& cs = t_.nodes_[it.id].style;
      const float factor = growing ? cs.flex_grow : cs.flex_shrink;
      it.frozen = factor == 0.0f || (growing ? it.base > it.hyp : it.base < it.hyp);
      it.target = it.hyp;
    }
    auto remaining_space = [&] {
      float r = inner_main - total_gaps;
      for (const Item& it : items) r -= (it.frozen ? it.target : it.base) + it.m_start + it.m_end;
      return r;
    };
    const float initial_free = remaining_space();
    for (;;) {
      bool any = false;
      for (const Item& it : items) any = any || !it.frozen;
      if (!any) break;
      float remaining = remaining_space();
      float sum_factors = 0.0f;
      for (const Item& it : items) {
        if (it.frozen) continue;
        const Style& cs = t_.nodes_[it.id].style;
        sum_factors += growing ? cs.flex_grow : cs.flex_shrink;
      }
      if (sum_factors < 1.0f && std::fabs(initial_free * sum_factors) < std::fabs(remaining))
        remaining = initial_free * sum_factors;

      if (growing) {
        for (Item& it : items) {
          if (it.frozen) continue;
          const float g = t_.nodes_[it.id].style.flex_grow;
          it.target = it.base + (sum_factors > 0.0f ? remaining * g / sum_factors : 0.0f);
        }
      } else {
        // Shrinking is weighted by the base size: a wide item gives up more than a narrow one.
        float sum_scaled = 0.0f;
        for (const Item& it : items)
          if (!it.frozen) sum_scaled += t_.nodes_[it.id].style.flex_shrink * (it.base - it.pb_main);
        for (Item& it : items) {
          if (it.frozen) continue;
          const float scaled = t_.nodes_[it.id].style.flex_shrink * (it.base - it.pb_main);
          it.target = it.base + (sum_scaled > 0.0f ? remaining * scaled / sum_scaled : 0.0f);
        }
      }
      float total_violation = 0.0f;
      violation_.assign(items.size(), 0.0f);
      std::vector<float>& violation = violation_;
      for (std::size_t i = 0; i < items.size(); ++i) {
        Item& it = items[i];
        if (it.frozen) continue;
        const float clamped = clamp_size(it.target, it.min_main, it.max_main);
        violation[i] = clamped - it.target;
        total_violation += violation[i];
        it.target = clamped;
      }
      for (std::size_t i = 0; i < items.size(); ++i) {
        Item& it = items[i];
        if (it.frozen) continue;
        if (total_violation == 0.0f || (total_violation > 0.0f && violation[i] > 0.0f) ||
            (total_violation < 0.0f && violation[i] < 0.0f))
          it.frozen = true;
      }
    }
  }

  void layout_absolute_children(NodeId id, Vec2 size, float inner_w, float inner_h) {
    LayoutTree::Node& node = t_.nodes_[id];
    const Style& s = node.style;
    const bool row = s.flex_direction == FlexDirection::Row;
    // Absolute children are placed in the padding box.
    const float cb_w = size.x - s.border.left - s.border.right;
    const float cb_h = size.y - s.border.top - s.border.bottom;
    for (NodeId c : node.children) {
      LayoutTree::Node& cn = t_.nodes_[c];
      const Style& cs = cn.style;
      if (cs.display == Display::None || cs.position_type != PositionType::Absolute) continue;
      Vec2 csize = place_absolute(c, cb_w, cb_h);
      const std::optional<float> l = resolve(cs.left, cb_w), r = resolve(cs.right, cb_w);
      const std::optional<float> tp = resolve(cs.top, cb_h), b = resolve(cs.bottom, cb_h);
      // Without insets a node sits where it would as the only item of the flow.
      const float outer_w = csize.x + cs.margin.left + cs.margin.right;
      const float outer_h = csize.y + cs.margin.top + cs.margin.bottom;
      auto justify_free = [&](float free) {
        switch (s.justify_content) {
          case JustifyContent::End: return free;
          case JustifyContent::Center: return free * 0.5f;
          default: return 0.0f;
        }
      };
      const AlignSelf a = resolved_align(s, cs);
      const float pl = s.padding.left + s.border.left, pt = s.padding.top + s.border.top;
      float static_x = pl + cs.margin.left + (row ? justify_free(inner_w - outer_w) : align_offset(a, inner_w - outer_w));
      float static_y = pt + cs.margin.top + (row ? align_offset(a, inner_h - outer_h) : justify_free(inner_h - outer_h));
      Vec2 pos;
      pos.x = l ? s.border.left + *l + cs.margin.left
                : (r ? s.border.left + cb_w - *r - cs.margin.right - csize.x : static_x);
      pos.y = tp ? s.border.top + *tp + cs.margin.top
                 : (b ? s.border.top + cb_h - *b - cs.margin.bottom - csize.y : static_y);
      // Between a top and a bottom inset that do not match its height, the node takes its
      // own align-self within them, as browsers align such boxes vertically.
      if (tp && b && cs.align_self != AlignSelf::Auto && cs.align_self != AlignSelf::Stretch) {
        const float free = std::max(0.0f, cb_h - *tp - *b) - cs.margin.top - cs.margin.bottom - csize.y;
        pos.y += align_offset(cs.align_self, free);
        // Too tall for the space: kept inside the containing block where it fits, else at
        // its top.
        if (free < 0.0f) {
          const float lo = s.border.top + cs.margin.top;
          const float hi = s.border.top + cb_h - cs.margin.bottom - csize.y;
          pos.y = hi >= lo ? std::clamp(pos.y, lo, hi) : lo;
        }
      }
      cn.rel_position = pos;
    }
  }

 public:
  // Sizes and lays out an absolutely placed node inside a containing block of cb_w × cb_h.
  Vec2 place_absolute(NodeId c, float cb_w, float cb_h) {
    const Style& cs = t_.nodes_[c].style;
    const std::optional<float> l = resolve(cs.left, cb_w), r = resolve(cs.right, cb_w);
    const std::optional<float> tp = resolve(cs.top, cb_h), b = resolve(cs.bottom, cb_h);
    const float pbx = cs.padding.left + cs.padding.right + cs.border.left + cs.border.right;
    const float pby = cs.padding.top + cs.padding.bottom + cs.border.top + cs.border.bottom;
    const float min_w = std::max(resolve(cs.min_width, cb_w).value_or(0.0f), pbx);
    const float max_w = resolve(cs.max_width, cb_w).value_or(kInf);
    const float min_h = std::max(resolve(cs.min_height, cb_h).value_or(0.0f), pby);
    const float max_h = resolve(cs.max_height, cb_h).value_or(kInf);
    const float mx = cs.margin.left + cs.margin.right, my = cs.margin.top + cs.margin.bottom;
    std::optional<float> w = resolve(cs.width, cb_w), h = resolve(cs.height, cb_h);
    // The space between two insets is never negative, even when the insets cross.
    if (!w && l && r) w = std::max(0.0f, cb_w - *l - *r) - mx;
    // Between a top and a bottom inset an auto height fills the space, unless the node aligns
    // itself (start, centre, end): then it keeps its content height and is aligned there.
    const bool self_aligned = cs.align_self != AlignSelf::Auto && cs.align_self != AlignSelf::Stretch;
    if (!h && tp && b && !self_aligned) h = std::max(0.0f, cb_h - *tp - *b) - my;
    const bool def_w = w.has_value(), def_h = h.has_value();
    if (w) w = clamp_size(*w, min_w, max_w);
    if (h) h = clamp_size(*h, min_h, max_h);
    const float avail_w = std::max(0.0f, cb_w - l.value_or(0.0f) - r.value_or(0.0f) - mx);
    const float avail_h = std::max(0.0f, cb_h - tp.value_or(0.0f) - b.value_or(0.0f) - my);
    if (!w) {
      Input q;
      q.known_h = h;
      q.def_h = def_h;
      q.avail_w = AvailableSpace::definite(avail_w);
      q.avail_h = AvailableSpace::definite(h.value_or(avail_h));
      w = clamp_size(compute(c, q, false).x, min_w, max_w);
    }
    if (!h) {
      Input q;
      q.known_w = w;
      q.def_w = def_w;
      q.avail_w = AvailableSpace::definite(*w);
      q.avail_h = AvailableSpace::definite(avail_h);
      h = clamp_size(compute(c, q, false).y, min_h, max_h);
    }
    Input q;
    q.known_w = w;
    q.known_h = h;
    q.def_w = def_w;
    q.def_h = def_h;
    q.avail_w = AvailableSpace::definite(*w);
    q.avail_h = AvailableSpace::definite(*h);
    return compute(c, q, true);
  }

 // Writes window positions, clamped scroll offsets and computed visibility, top-down.
  static void place(LayoutTree::Node* nodes, NodeId id, Vec2 parent_pos, Vec2 parent_scroll,
                    bool parent_visible, float scale);

 private:
  // What a scroll container can show: its children's boxes (margins of the flow included)
  // plus its end padding, measured from the padding box.
  void compute_extents(NodeId id, Vec2 size) {
    LayoutTree::Node& node = t_.nodes_[id];
    const Style& s = node.style;
    const float pad_w = size.x - s.border.left - s.border.right;
    const float pad_h = size.y - s.border.top - s.border.bottom;
    float flow_x = 0.0f, flow_y = 0.0f, ext_x = 0.0f, ext_y = 0.0f;
    bool any_flow = false;
    for (NodeId c : node.children) {
      const LayoutTree::Node& cn = t_.nodes_[c];
      const Style& cs = cn.style;
      if (cs.display == Display::None) continue;
      const float x = cn.rel_position.x - s.border.left, y = cn.rel_position.y - s.border.top;
      if (cs.position_type == PositionType::Relative) {
        any_flow = true;
        flow_x = std::max(flow_x, x + cn.size.x + cs.margin.right);
        flow_y = std::max(flow_y, y + cn.size.y + cs.margin.bottom);
      }
      ext_x = std::max(ext_x, x + cn.overflow_extent.x);
      ext_y = std::max(ext_y, y + cn.overflow_extent.y);
    }
    if (any_flow) {
      ext_x = std::max(ext_x, flow_x + s.padding.right);
      ext_y = std::max(ext_y, flow_y + s.padding.bottom);
    }
    node.content_extent = {std::max(pad_w, ext_x), std::max(pad_h, ext_y)};
    node.overflow_extent = {
        s.overflow.x == OverflowAxis::Visible ? std::max(size.x, s.border.left + node.content_extent.x) : size.x,
        s.overflow.y == OverflowAxis::Visible ? std::max(size.y, s.border.top + node.content_extent.y) : size.y};
  }

  LayoutTree& t_;
  std::deque<std::vector<Item>> item_pool_;
  std::size_t depth_ = 0;
  std::vector<float> violation_;
};

void compute_layout(LayoutTree& tree, NodeId root, Vec2 available_size, float scale_factor) {
  LayoutPass pass(tree);
  LayoutTree::Node& r = tree.nodes_[root];
  const Style& s = r.style;
  if (s.display != Display::None) {
    if (s.position_type == PositionType::Absolute) {
      const Vec2 size = pass.place_absolute(root, available_size.x, available_size.y);
      const std::optional<float> l = resolve(s.left, available_size.x), rr = resolve(s.right, available_size.x);
      const std::optional<float> t = resolve(s.top, available_size.y), b = resolve(s.bottom, available_size.y);
      r.rel_position.x = l ? *l + s.margin.left : (rr ? available_size.x - *rr - s.margin.right - size.x : s.margin.left);
      r.rel_position.y = t ? *t + s.margin.top : (b ? available_size.y - *b - s.margin.bottom - size.y : s.margin.top);
    } else {
      // A root in the flow behaves as a block in the window: it fills the width and takes the
      // height of its content unless told otherwise.
      const float pbx = s.padding.left + s.padding.right + s.border.left + s.border.right;
      const float pby = s.padding.top + s.padding.bottom + s.border.top + s.border.bottom;
      const float min_w = std::max(resolve(s.min_width, available_size.x).value_or(0.0f), pbx);
      const float max_w = resolve(s.max_width, available_size.x).value_or(kInf);
      const float min_h = std::max(resolve(s.min_height, available_size.y).value_or(0.0f), pby);
      const float max_h = resolve(s.max_height, available_size.y).value_or(kInf);
      float w = clamp_size(resolve(s.width, available_size.x)
                               .value_or(available_size.x - s.margin.left - s.margin.right),
                           min_w, max_w);
      std::optional<float> h = resolve(s.height, available_size.y);
      const bool def_h = h.has_value();
      if (!h) {
        LayoutPass::Input q;
        q.known_w = w;
        q.def_w = true;
        q.avail_w = AvailableSpace::definite(w);
        q.avail_h = AvailableSpace::definite(available_size.y);
        h = pass.compute(root, q, false).y;
      }
      LayoutPass::Input q;
      q.known_w = w;
      q.known_h = clamp_size(*h, min_h, max_h);
      q.def_w = true;
      q.def_h = def_h;
      q.avail_w = AvailableSpace::definite(w);
      q.avail_h = AvailableSpace::definite(*q.known_h);
      pass.compute(root, q, true);
      const std::optional<float> l = resolve(s.left, available_size.x), rr = resolve(s.right, available_size.x);
      const std::optional<float> t = resolve(s.top, available_size.y), b = resolve(s.bottom, available_size.y);
      r.rel_position = {s.margin.left + (l ? *l : (rr ? -*rr : 0.0f)), s.margin.top + (t ? *t : (b ? -*b : 0.0f))};
    }
  }
  LayoutPass::place(tree.nodes_.data(), root, Vec2{}, Vec2{}, true, scale_factor);
}

void LayoutPass::place(LayoutTree::Node* nodes, NodeId id, Vec2 parent_pos, Vec2 parent_scroll,
                       bool parent_visible, float scale) {
  LayoutTree::Node& n = nodes[id];
  const Style& s = n.style;
  NodeLayout& out = n.out;
  if (s.display == Display::None) {
    // Out of layout, drawing and picking: the whole subtree.
    std::vector<NodeId> stack{id};
    while (!stack.empty()) {
      NodeId x = stack.back();
      stack.pop_back();
      nodes[x].out = NodeLayout{};
      nodes[x].out.inverse_scale_factor = 1.0f / scale;
      for (NodeId c : nodes[x].children) stack.push_back(c);
    }
    return;
  }
  out.displayed = true;
  out.visible = s.visibility == Visibility::Hidden    ? false
                : s.visibility == Visibility::Visible ? true
                                                      : parent_visible;
  out.position = {parent_pos.x + n.rel_position.x - parent_scroll.x,
                  parent_pos.y + n.rel_position.y - parent_scroll.y};
  out.size = n.size;
  out.physical_position = {out.position.x * scale, out.position.y * scale};
  out.physical_size = {out.size.x * scale, out.size.y * scale};
  out.inverse_scale_factor = 1.0f / scale;
  out.content_size = n.content_extent;

  const Vec2 pad{n.size.x - s.border.left - s.border.right, n.size.y - s.border.top - s.border.bottom};
  const Vec2 max_scroll{std::max(0.0f, n.content_extent.x - pad.x), std::max(0.0f, n.content_extent.y - pad.y)};
  Vec2 applied;
  if (s.overflow.x == OverflowAxis::Scroll) {
    n.scroll.x = std::clamp(n.scroll.x, 0.0f, max_scroll.x);
    applied.x = n.scroll.x;
  }
  if (s.overflow.y == OverflowAxis::Scroll) {
    n.scroll.y = std::clamp(n.scroll.y, 0.0f, max_scroll.y);
    applied.y = n.scroll.y;
  }
  out.scroll_position = applied;
  for (NodeId c : n.children) place(nodes, c, out.position, applied, out.visible, scale);
}

}  // namespace engine::ui
