#pragma once
// A clipboard for tests. Only tests link the library that holds it (engine_window_fakes).
#include "engine/window/clipboard.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// For tests: holds the text in memory and fails on request.
class FakeClipboard final : public Clipboard {
public:
    std::optional<std::string> text;
    bool fail_reads = false;
    bool fail_writes = false;
    std::string write_error = "the clipboard is held by another program";  // the reason a failed write gives

    std::optional<std::string> get_text() override {
        if (fail_reads) return std::nullopt;
        return text;
    }
    [[nodiscard]] ClipboardWrite set_text(std::string_view t) override {
        if (fail_writes) return base::unexpected(write_error);
        text = std::string(t);
        return {};
    }
};

}  // namespace engine
