// Layout cost of a 2,000-node interface tree (100 cards of 20 nodes and a root, 300 texts): a full
// relayout, a relayout after one text changed, and one where nothing changed.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/ui/layout.hpp"
#include "engine/ui/text.hpp"

namespace {

using namespace engine::ui;

// The environment variable overrides the path compiled in, so the benchmark can run against a
// source tree in another place.
std::string source_dir() {
    const char* env = std::getenv("TOVIK_SOURCE_DIR");
    return env != nullptr ? env : TOVIK_SOURCE_DIR;
}

// Builds the whole tree in its constructor, so each benchmark starts from its own identical scene
// and pays for building it outside the timed loop.
struct Scene {
    FontLibrary fonts;
    LayoutTree tree;
    NodeId root = 0;
    // Every node in the tree, the root included, so that a benchmark can mark them all dirty.
    std::vector<NodeId> nodes;
    // Texts in creation order, three per card: title, description, button label. Text t of card i
    // is at index 3 * i + t.
    std::vector<std::pair<NodeId, std::shared_ptr<Paragraph>>> texts;
    FontId regular = 0, semibold = 0;

    Scene() {
        const std::string dir = source_dir() + "/assets/fonts/Montserrat/static/";
        regular = fonts.load_file(dir + "Montserrat-Regular.ttf").value();
        semibold = fonts.load_file(dir + "Montserrat-SemiBold.ttf").value();

        Style r;
        r.flex_direction = FlexDirection::Column;
        r.width = percent(100);
        r.height = percent(100);
        r.padding = Edges::all(24);
        r.row_gap = 8;
        r.overflow.y = OverflowAxis::Scroll;
        // The root has to exist before the cards, because add_card attaches each card to it.
        root = add(kNoNode, r);
        for (int i = 0; i < 100; ++i) add_card(i);
    }

    // Nodes must be created through here: it links the node to its parent and records it in nodes.
    // kNoNode means no parent, as for the root.
    NodeId add(NodeId parent, const Style& s) {
        const NodeId id = tree.add_node(s);
        if (parent != kNoNode) tree.add_child(parent, id);
        nodes.push_back(id);
        return id;
    }

    // Creates a leaf whose size comes from measuring its paragraph. The paragraph is also kept in
    // texts, so that benchmarks can later measure it again or derive a changed one.
    NodeId add_text(NodeId parent, std::string text, FontId font, float size, bool wrap) {
        Style s;
        auto p = std::make_shared<Paragraph>();
        p->spans.push_back(TextSpan{std::move(text), font, size, Color{}});
        p->linebreak = wrap ? LineBreak::WordBoundary : LineBreak::NoWrap;
        const NodeId id = add(parent, s);
        tree.set_measure(id, text_measure(fonts, p));
        texts.emplace_back(id, p);
        return id;
    }

    static Style box(float w, float h) {
        Style s;
        s.width = px(w);
        s.height = px(h);
        return s;
    }

    // Adds 20 nodes: the card, 3 for the icon, 3 for the text column, the spacer, 2 for the
    // button, 5 for the badges and 5 for the details. With 100 cards and the root that makes
    // 2,001.
    void add_card(int i) {
        Style card;
        card.padding = Edges::all(12);
        card.border = Edges::all(1);
        card.column_gap = 8;
        card.align_items = AlignItems::Center;
        // The root's height is fixed by the viewport, so without this the cards would be squeezed
        // to fit instead of overflowing into the scroll area.
        card.flex_shrink = 0;
        const NodeId c = add(root, card);

        Style icon = box(20, 20);
        icon.flex_direction = FlexDirection::Column;
        icon.row_gap = 2;
        icon.align_items = AlignItems::Center;
        icon.justify_content = JustifyContent::End;
        const NodeId ic = add(c, icon);
        add(ic, box(8, 8));
        add(ic, box(16, 7));

        Style col;
        col.flex_direction = FlexDirection::Column;
        // The column may become narrower than its text, which is what makes the long description
        // wrap.
        col.flex_shrink = 1;
        col.flex_grow = 1;
        col.align_items = AlignItems::FlexStart;
        const NodeId tc = add(c, col);
        add_text(tc, "Game server number " + std::to_string(i), semibold, 16, false);
        add_text(tc, "Players online right now and the map they are playing on, with a longer description", regular, 12,
                 true);

        Style spacer;
        // Shares the card's free width with the text column, which has the same grow factor.
        spacer.flex_grow = 1;
        add(c, spacer);

        Style button = box(96, 32);
        button.align_items = AlignItems::Center;
        button.justify_content = JustifyContent::Center;
        const NodeId b = add(c, button);
        add_text(b, "Play", semibold, 14, false);

        Style badges;
        badges.column_gap = 3;
        const NodeId bd = add(c, badges);
        for (int k = 0; k < 4; ++k) add(bd, box(6, 6));

        Style details;
        details.flex_direction = FlexDirection::Column;
        details.width = percent(10);
        details.row_gap = 2;
        const NodeId d = add(c, details);
        for (int k = 0; k < 4; ++k) {
            Style line;
            line.height = px(3);
            // The four lines take 25, 50, 75 and 100 percent of the details column.
            line.width = percent(25.0f * static_cast<float>(k + 1));
            add(d, line);
        }
    }

    void layout() { compute_layout(tree, root, {1280, 720}, 1.0f); }
};

void ui_layout_full(benchmark::State& state) {
    Scene s;
    // An untimed first pass, so that the loop measures repeated layouts and not the first use of
    // the fonts.
    s.layout();
    for (auto _ : state) {
        // Marking every node leaves no earlier result to reuse. The marking itself is inside the
        // timed loop and counts towards the result.
        for (NodeId n : s.nodes) s.tree.mark_dirty(n);
        s.layout();
    }
    state.counters["nodes"] = static_cast<double>(s.nodes.size());
}
BENCHMARK(ui_layout_full)->Unit(benchmark::kMicrosecond);

void ui_layout_full_new_texts(benchmark::State& state) {
    // Every paragraph measured from scratch (its lines broken again; shaped words stay cached).
    Scene s;
    s.layout();
    for (auto _ : state) {
        // Installs a new measure function over the same paragraph, so the text is unchanged but
        // has to be measured again.
        for (auto& [id, p] : s.texts) s.tree.set_measure(id, text_measure(s.fonts, p));
        s.layout();
    }
}
BENCHMARK(ui_layout_full_new_texts)->Unit(benchmark::kMicrosecond);

void ui_layout_after_one_text_change(benchmark::State& state) {
    Scene s;
    s.layout();
    // Index 151 is 3 * 50 + 1, the wrapping description of card 50, in the middle of the list.
    auto [id, p] = s.texts[151];
    bool flip = false;
    for (auto _ : state) {
        // Edits a copy, so the scene's own paragraph keeps its text and the copy inherits its
        // font, size and line breaking.
        auto changed = std::make_shared<Paragraph>(*p);
        // Alternating a short and a longer text makes every iteration a real change; one fixed
        // text would differ only the first time.
        changed->spans[0].text = flip ? "Players online right now" : "Nobody is playing on this server at the moment";
        flip = !flip;
        s.tree.set_measure(id, text_measure(s.fonts, changed));
        s.layout();
    }
}
BENCHMARK(ui_layout_after_one_text_change)->Unit(benchmark::kMicrosecond);

void ui_layout_unchanged(benchmark::State& state) {
    Scene s;
    s.layout();
    // Nothing is marked dirty or replaced between passes, so this is the floor cost of calling
    // layout on a settled tree.
    for (auto _ : state) s.layout();
}
BENCHMARK(ui_layout_unchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
