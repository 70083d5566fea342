#include "engine/window/clipboard.hpp"

#include <SDL.h>

namespace engine {

std::optional<std::string> SdlClipboard::get_text() {
    // SDL answers "" both for an empty clipboard and for one it could not read; only a clipboard
    // that says it holds text counts as readable.
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* raw = SDL_GetClipboardText();
    if (!raw) return std::nullopt;
    std::string text(raw);
    SDL_free(raw);
    return text;
}

ClipboardWrite SdlClipboard::set_text(std::string_view text) {
    std::string copy(text);
    if (SDL_SetClipboardText(copy.c_str()) != 0) return base::unexpected(std::string(SDL_GetError()));
    return {};
}

}  // namespace engine
