#pragma once

// The layout harness: a node tree described in JSON in, the computed boxes out as JSON. It is
// how layout fixtures are run, by tests and by the browser comparison.
//
// Input: {"viewport": [w, h], "scale": 1, "fonts": {"name": "path" | {"path", "index"}},
//         "fallbacks": ["name", ...], "root": node}
// node:  {"id": "...", "style": {...}, "scroll": [x, y], "children": [node, ...],
//         "text": {"spans": [{"text", "font", "size"}], "justify": "left"|"center", "wrap": bool}}
// Output: {"nodes": {"id": {"box": [x, y, w, h], "physical": [...], "content": [w, h],
//          "scroll": [x, y], "visible": bool}}} for every displayed node; nodes without an id
//          are named by their path ("root/0/2").

#include <string>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace engine::ui {

struct HarnessError {
    std::string message;
};

// Font paths that are not absolute are taken relative to base_dir.
[[nodiscard]] base::Result<nlohmann::json, HarnessError> run_layout_harness(const nlohmann::json& fixture,
                                                                            const std::string& base_dir);

}  // namespace engine::ui
