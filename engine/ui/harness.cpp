/*
 * Reads a fixture into a LayoutTree, runs compute_layout on it and writes the box of each
 * displayed node back as JSON. Builder holds the tree, the fonts and the node names for one run,
 * and must outlive the layout because the measure functions are given its font library. Fonts are
 * loaded before fallbacks and nodes, as both look fonts up by name while they are being parsed.
 * Bad input is thrown from any depth of the parsing and becomes a HarnessError in
 * run_layout_harness.
 */
#include "engine/ui/harness.hpp"

#include <map>
#include <memory>
#include <optional>

#include "engine/ui/layout.hpp"
#include "engine/ui/style.hpp"
#include "engine/ui/text.hpp"

namespace engine::ui {

namespace {

using nlohmann::json;

// Carries a message from the parsers to run_layout_harness. It does not derive from
// std::exception, so a handler for that type lets it pass.
struct Failure {
    std::string message;
};

// Being noreturn, it can end parse_val and parse_enum, which have no value to return on bad input.
[[noreturn]] void fail(const std::string& what) { throw Failure{what}; }

// A number is in pixels, "auto" is auto, and "50%" becomes percent(50) once the sign is cut off.
// Anything else fails with a message that names the key and shows the value.
Val parse_val(const json& v, const std::string& key) {
    if (v.is_number()) return px(v.get<float>());
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if (s == "auto") return auto_val();
        if (!s.empty() && s.back() == '%') {
            // std::stof throws when no number can be read, as for a lone "%". The exception is
            // dropped so that the failure below reports it along with the key.
            try {
                return percent(std::stof(s.substr(0, s.size() - 1)));
            } catch (const std::exception&) {}
        }
    }
    fail("bad length for " + key + ": " + v.dump());
}

// One number sets all four sides. An object sets the sides it names and leaves the others at their
// defaults, so {"left": 4} changes the left side alone. Edges are plain numbers: strings such as
// "auto" or "10%" fail.
Edges parse_edges(const json& v, const std::string& key) {
    if (v.is_number()) return Edges::all(v.get<float>());
    if (!v.is_object()) fail("bad edges for " + key + ": " + v.dump());
    Edges e;
    for (auto& [k, x] : v.items()) {
        if (!x.is_number()) fail("bad edge " + key + "." + k);
        const float f = x.get<float>();
        if (k == "left")
            e.left = f;
        else if (k == "right")
            e.right = f;
        else if (k == "top")
            e.top = f;
        else if (k == "bottom")
            e.bottom = f;
        else
            fail("unknown edge " + key + "." + k);
    }
    return e;
}

// Looks the string up in a table of names. E cannot be deduced from a nested braced list, so
// callers spell it out.
template <typename E>
E parse_enum(const json& v, const std::string& key, std::initializer_list<std::pair<const char*, E>> values) {
    if (v.is_string())
        for (const auto& [name, e] : values)
            if (v.get<std::string>() == name) return e;
    // Reached both by a value that is not a string and by a string missing from the table.
    fail("bad value for " + key + ": " + v.dump());
}

OverflowAxis parse_overflow_axis(const json& v, const std::string& key) {
    return parse_enum<OverflowAxis>(
        v, key, {{"visible", OverflowAxis::Visible}, {"clip", OverflowAxis::Clip}, {"scroll", OverflowAxis::Scroll}});
}

// Starts from the default Style and overrides the properties present. Where a branch also tests
// the type, as flex_grow does, a value of the wrong type drops through to the last else, hence
// "unknown or malformed". z_index and global_z_index write the same field; json visits keys in
// sorted order, so z_index wins when both are given.
Style parse_style(const json& j) {
    Style s;
    if (!j.is_object()) fail("style must be an object");
    for (auto& [k, v] : j.items()) {
        if (k == "display")
            s.display = parse_enum<Display>(v, k, {{"flex", Display::Flex}, {"none", Display::None}});
        else if (k == "position_type")
            s.position_type = parse_enum<PositionType>(
                v, k, {{"relative", PositionType::Relative}, {"absolute", PositionType::Absolute}});
        else if (k == "left")
            s.left = parse_val(v, k);
        else if (k == "right")
            s.right = parse_val(v, k);
        else if (k == "top")
            s.top = parse_val(v, k);
        else if (k == "bottom")
            s.bottom = parse_val(v, k);
        else if (k == "width")
            s.width = parse_val(v, k);
        else if (k == "height")
            s.height = parse_val(v, k);
        else if (k == "min_width")
            s.min_width = parse_val(v, k);
        else if (k == "min_height")
            s.min_height = parse_val(v, k);
        else if (k == "max_width")
            s.max_width = parse_val(v, k);
        else if (k == "max_height")
            s.max_height = parse_val(v, k);
        else if (k == "margin")
            s.margin = parse_edges(v, k);
        else if (k == "padding")
            s.padding = parse_edges(v, k);
        else if (k == "border")
            s.border = parse_edges(v, k);
        else if (k == "flex_direction")
            s.flex_direction =
                parse_enum<FlexDirection>(v, k, {{"row", FlexDirection::Row}, {"column", FlexDirection::Column}});
        else if (k == "flex_grow" && v.is_number())
            s.flex_grow = v.get<float>();
        else if (k == "flex_shrink" && v.is_number())
            s.flex_shrink = v.get<float>();
        else if (k == "flex_basis")
            s.flex_basis = parse_val(v, k);
        else if (k == "justify_content")
            s.justify_content = parse_enum<JustifyContent>(v, k,
                                                           {{"start", JustifyContent::Start},
                                                            {"flex_start", JustifyContent::FlexStart},
                                                            {"center", JustifyContent::Center},
                                                            {"end", JustifyContent::End},
                                                            {"space_between", JustifyContent::SpaceBetween}});
        else if (k == "align_items")
            s.align_items = parse_enum<AlignItems>(v, k,
                                                   {{"stretch", AlignItems::Stretch},
                                                    {"center", AlignItems::Center},
                                                    {"start", AlignItems::Start},
                                                    {"flex_start", AlignItems::FlexStart},
                                                    {"end", AlignItems::End}});
        else if (k == "align_self")
            s.align_self = parse_enum<AlignSelf>(v, k,
                                                 {{"auto", AlignSelf::Auto},
                                                  {"stretch", AlignSelf::Stretch},
                                                  {"center", AlignSelf::Center},
                                                  {"start", AlignSelf::Start},
                                                  {"flex_start", AlignSelf::FlexStart},
                                                  {"end", AlignSelf::End}});
        else if (k == "row_gap" && v.is_number())
            s.row_gap = v.get<float>();
        else if (k == "column_gap" && v.is_number())
            s.column_gap = v.get<float>();
        else if (k == "overflow") {
            // An object may name one axis and leave the other at its default; a plain string sets
            // both.
            if (v.is_object()) {
                if (v.contains("x")) s.overflow.x = parse_overflow_axis(v["x"], "overflow.x");
                if (v.contains("y")) s.overflow.y = parse_overflow_axis(v["y"], "overflow.y");
            } else {
                s.overflow.x = s.overflow.y = parse_overflow_axis(v, k);
            }
        } else if (k == "visibility")
            s.visibility = parse_enum<Visibility>(v, k,
                                                  {{"inherited", Visibility::Inherited},
                                                   {"visible", Visibility::Visible},
                                                   {"hidden", Visibility::Hidden}});
        else if (k == "z_index" && v.is_number_integer())
            s.z_index = ZIndex{ZIndex::Kind::Local, v.get<std::int32_t>()};
        else if (k == "global_z_index" && v.is_number_integer())
            s.z_index = ZIndex{ZIndex::Kind::Global, v.get<std::int32_t>()};
        else
            fail("unknown or malformed style property " + k);
    }
    return s;
}

struct Builder {
    LayoutTree tree;
    FontLibrary fonts;
    std::map<std::string, FontId> font_names;
    // One entry per node in the order built, a parent before its children. It is a list, so a
    // repeated id stays in it twice.
    std::vector<std::pair<std::string, NodeId>> named;

    // Takes any JSON value, null included, so that a missing font and one of the wrong type give
    // the same message.
    FontId font(const json& name) {
        if (!name.is_string()) fail("font must be a name from \"fonts\"");
        auto it = font_names.find(name.get<std::string>());
        if (it == font_names.end()) fail("unknown font " + name.get<std::string>());
        return it->second;
    }

    std::shared_ptr<Paragraph> parse_text(const json& t) {
        auto p = std::make_shared<Paragraph>();
        if (!t.is_object() || !t.contains("spans") || !t["spans"].is_array()) fail("text needs a \"spans\" array");
        for (const json& sp : t["spans"]) {
            TextSpan span;
            // contains is false for a value that is not an object, so a malformed span also stops
            // here, before the calls below that need an object.
            if (!sp.contains("text") || !sp["text"].is_string()) fail("span needs a \"text\" string");
            span.text = sp["text"].get<std::string>();
            span.font = font(sp.value("font", json()));
            if (!sp.contains("size") || !sp["size"].is_number()) fail("span needs a numeric \"size\"");
            span.size = sp["size"].get<float>();
            p->spans.push_back(std::move(span));
        }
        if (t.contains("justify"))
            p->justify = parse_enum<JustifyText>(t["justify"], "justify",
                                                 {{"left", JustifyText::Left}, {"center", JustifyText::Center}});
        // A "wrap" that is not a boolean makes get throw a json::exception, reported as a
        // malformed fixture. Without "wrap" the paragraph keeps its default line breaking.
        if (t.contains("wrap")) p->linebreak = t["wrap"].get<bool>() ? LineBreak::WordBoundary : LineBreak::NoWrap;
        return p;
    }

    // Adds the node, then builds each child completely before attaching it, so children keep the
    // order of the array. The path names nodes without an id and gives their place in error
    // messages.
    NodeId build(const json& j, const std::string& path) {
        if (!j.is_object()) fail("node at " + path + " must be an object");
        // The id is kept rather than a reference to the node, because building the children adds
        // more nodes to the tree.
        const NodeId id = tree.add_node(j.contains("style") ? parse_style(j["style"]) : Style{});
        named.emplace_back(j.contains("id") ? j["id"].get<std::string>() : path, id);
        if (j.contains("scroll")) {
            const json& s = j["scroll"];
            if (!s.is_array() || s.size() != 2) fail("scroll must be [x, y]");
            tree.set_scroll_position(id, Vec2{s[0].get<float>(), s[1].get<float>()});
        }
        // The layout calls a measure function on a node without children; given both text and
        // children, it lays out the children and ignores the text.
        if (j.contains("text")) tree.set_measure(id, text_measure(fonts, parse_text(j["text"])));
        if (j.contains("children")) {
            if (!j["children"].is_array()) fail("children must be an array");
            std::size_t i = 0;
            // The index counts children with an id too, so the third child is "root/2" whatever
            // its siblings are called. Paths are made of indices alone, even below a node that has
            // an id.
            for (const json& c : j["children"]) tree.add_child(id, build(c, path + "/" + std::to_string(i++)));
        }
        return id;
    }
};

json vec(Vec2 a, Vec2 b) { return json::array({a.x, a.y, b.x, b.y}); }

}  // namespace

base::Result<json, HarnessError> run_layout_harness(const json& fixture, const std::string& base_dir) {
    try {
        auto b = std::make_unique<Builder>();
        if (fixture.contains("fonts")) {
            for (auto& [name, f] : fixture["fonts"].items()) {
                std::string path = f.is_string() ? f.get<std::string>() : f.value("path", std::string());
                const int index = f.is_object() ? f.value("index", 0) : 0;
                // Only a leading slash counts as absolute. An empty path is passed on as it is,
                // for load_file to judge.
                if (!path.empty() && path.front() != '/') path = base_dir + "/" + path;
                auto loaded = b->fonts.load_file(path, index);
                if (!loaded) fail("font " + name + ": " + loaded.error().message);
                b->font_names[name] = *loaded;
            }
        }
        // Has to follow the loading above, since an unknown name fails. The order of the array is
        // passed on unchanged.
        if (fixture.contains("fallbacks")) {
            std::vector<FontId> fb;
            for (const json& n : fixture["fallbacks"]) fb.push_back(b->font(n));
            b->fonts.set_fallbacks(std::move(fb));
        }
        if (!fixture.contains("root")) fail("the fixture has no \"root\"");
        Vec2 viewport{1280.0f, 720.0f};
        if (fixture.contains("viewport"))
            viewport = {fixture["viewport"][0].get<float>(), fixture["viewport"][1].get<float>()};
        const float scale = fixture.value("scale", 1.0f);
        const NodeId root = b->build(fixture["root"], "root");
        compute_layout(b->tree, root, viewport, scale);
        // Made an object at once, so that a fixture with no displayed node gives {} instead of
        // null.
        json nodes = json::object();
        for (const auto& [name, id] : b->named) {
            const NodeLayout& l = b->tree.layout(id);
            // Nodes that are not displayed, descendants of a "none" node included, are left out.
            // Hidden ones stay, with "visible" false.
            if (!l.displayed) continue;
            // Assignment by name means that of several displayed nodes sharing an id the last one
            // built is reported.
            nodes[name] = {{"box", vec(l.position, l.size)},
                           {"physical", vec(l.physical_position, l.physical_size)},
                           {"content", json::array({l.content_size.x, l.content_size.y})},
                           {"scroll", json::array({l.scroll_position.x, l.scroll_position.y})},
                           {"visible", l.visible}};
        }
        return json{{"nodes", nodes}};
    } catch (const Failure& f) {
        return base::unexpected(HarnessError{f.message});
    } catch (const json::exception& e) {
        // Covers the conversions made without a check, such as an id that is not a string or a
        // scale that is not a number.
        return base::unexpected(HarnessError{std::string("malformed fixture: ") + e.what()});
    }
}

}  // namespace engine::ui
