#pragma once
// Unicode text on the system clipboard. Reads fail when the clipboard cannot be reached or holds no
// text; a write that fails tells the system's reason.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace engine {

using ClipboardWrite = base::Result<void, std::string>;

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::optional<std::string> get_text() = 0;
    [[nodiscard]] virtual ClipboardWrite set_text(std::string_view text) = 0;
};

// SDL's clipboard; main thread only (on X11 the selection is served by the window's event loop).
class SdlClipboard final : public Clipboard {
public:
    std::optional<std::string> get_text() override;
    [[nodiscard]] ClipboardWrite set_text(std::string_view text) override;
};

// The clipboard as a main-thread resource; tests insert one holding a FakeClipboard
// (engine/window/fake/clipboard.hpp).
struct SystemClipboard {
    std::shared_ptr<Clipboard> clipboard;

    std::optional<std::string> get_text() const { return clipboard ? clipboard->get_text() : std::nullopt; }
    [[nodiscard]] ClipboardWrite set_text(std::string_view text) const {
        if (!clipboard) return base::unexpected(std::string("no clipboard"));
        return clipboard->set_text(text);
    }
};

}  // namespace engine
