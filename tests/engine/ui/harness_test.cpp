// The layout harness reports what is wrong with a fixture instead of laying out a guess.

#include "engine/ui/harness.hpp"

#include <gtest/gtest.h>

namespace engine::ui {
namespace {

using nlohmann::json;

TEST(LayoutHarness, malformed_fixtures_are_refused_with_the_reason) {
    struct Case {
        const char* fixture;
        // A fragment to be found somewhere in the error message, not the whole message.
        const char* reason;
    };
    const Case cases[] = {
        {R"({"viewport": [100, 100]})", "no \"root\""},
        {R"({"root": {"style": {"widht": 10}}})", "widht"},
        {R"({"root": {"style": {"width": "10em"}}})", "width"},
        {R"({"root": {"style": {"justify_content": "space-around"}}})", "justify_content"},
        {R"({"root": {"text": {"spans": [{"text": "a", "font": "nope", "size": 12}]}}})", "unknown font nope"},
        {R"({"fonts": {"x": "/nonexistent.ttf"}, "root": {}})", "font x"},
        {R"({"root": {"scroll": [1]}})", "scroll"},
        {R"({"root": {"children": [{"style": {"width": []}}]}})", "width"},
    };
    // Each fixture is valid JSON, so parse() succeeds and the refusal has to come from the harness
    // itself.
    for (const Case& c : cases) {
        const auto result = run_layout_harness(json::parse(c.fixture), ".");
        // Fatal on purpose: error() may only be read when there is no value. A fixture that is
        // accepted therefore ends the whole test, and later cases do not run.
        ASSERT_FALSE(result.has_value()) << c.fixture;
        EXPECT_NE(result.error().message.find(c.reason), std::string::npos) << result.error().message;
    }
}

TEST(LayoutHarness, boxes_are_reported_by_id_or_path_for_displayed_nodes_only) {
    const json fixture = json::parse(R"({
    "viewport": [200, 100], "scale": 2,
    "root": {"id": "root", "style": {"width": 200, "height": 100}, "children": [
      {"style": {"width": 50, "height": "50%"}},
      {"id": "gone", "style": {"display": "none"}, "children": [{"id": "below_gone"}]},
      {"id": "hidden", "style": {"width": 10, "height": 10, "visibility": "hidden"}}]}})");
    const auto result = run_layout_harness(fixture, ".");
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // Through this const reference, operator[] needs a key that exists, so absent nodes are
    // checked with contains().
    const json& nodes = (*result)["nodes"];
    // This child has no id, so it is named by its parent's id and its index. Its height is 50% of
    // 100, and the scale of 2 doubles the box to 100 by 100 physical pixels.
    EXPECT_EQ(nodes["root/0"]["box"], json::parse("[0, 0, 50, 50]"));
    EXPECT_EQ(nodes["root/0"]["physical"], json::parse("[0, 0, 100, 100]"));
    // The hidden node starts at x 50, right after the first child: a display of none takes no
    // room, while a hidden node keeps its box and is reported as not visible.
    EXPECT_EQ(nodes["hidden"]["box"], json::parse("[50, 0, 10, 10]"));
    EXPECT_EQ(nodes["hidden"]["visible"], false);
    EXPECT_FALSE(nodes.contains("gone"));
    // This node sets no display of its own; it is left out because its parent is not displayed.
    EXPECT_FALSE(nodes.contains("below_gone"));
}

}  // namespace
}  // namespace engine::ui
