#pragma once
// The form's labels are texts of one span. These compare and replace that span's text (keeping its
// font, size and colour); the "if it differs" form leaves the component unmarked when nothing
// would change, so layout and drawing see a change only when there is one.
#include <string>
#include <string_view>

#include "engine/ecs/change.hpp"
#include "engine/ui/node.hpp"

namespace tovik::ui::login {

inline bool shows_text(const engine::ui::Text& text, std::string_view wanted) {
    const auto& spans = text.paragraph.spans;
    return spans.size() == 1 ? spans[0].text == wanted : spans.empty() && wanted.empty();
}

inline void replace_text(engine::Mut<engine::ui::Text>& text, std::string wanted) {
    auto& spans = text->paragraph.spans;
    if (spans.empty()) spans.emplace_back();
    spans.resize(1);
    spans[0].text = std::move(wanted);
}

inline bool replace_text_if_differs(engine::Mut<engine::ui::Text>& text, std::string&& wanted) {
    if (shows_text(text.get(), wanted)) return false;
    replace_text(text, std::move(wanted));
    return true;
}

// The same for a text kept elsewhere: copied only when it is written.
inline bool replace_text_if_differs(engine::Mut<engine::ui::Text>& text, const std::string& wanted) {
    if (shows_text(text.get(), wanted)) return false;
    replace_text(text, wanted);
    return true;
}

}  // namespace tovik::ui::login
