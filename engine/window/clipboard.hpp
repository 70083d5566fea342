#pragma once
// Unicode text on the system clipboard. Reads fail when the clipboard cannot be reached or holds no
// text; writes report whether the text arrived.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::optional<std::string> get_text() = 0;
    [[nodiscard]] virtual bool set_text(std::string_view text) = 0;
};

// SDL's clipboard; main thread only (on X11 the selection is served by the window's event loop).
class SdlClipboard final : public Clipboard {
public:
    std::optional<std::string> get_text() override;
    [[nodiscard]] bool set_text(std::string_view text) override;
};

// The clipboard as a main-thread resource; tests insert one holding a FakeClipboard
// (engine/window/fake/clipboard.hpp).
struct SystemClipboard {
    std::shared_ptr<Clipboard> clipboard;

    std::optional<std::string> get_text() const { return clipboard ? clipboard->get_text() : std::nullopt; }
    [[nodiscard]] bool set_text(std::string_view text) const { return clipboard && clipboard->set_text(text); }
};

}  // namespace engine
