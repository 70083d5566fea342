/*
 * Checks the size and byte count of caller-supplied pixels, then copies them into an SDL surface
 * that copies of the icon share.
 */
#include "engine/window/native.hpp"

#include <cstring>

namespace engine {

base::Result<WindowIcon, std::string> WindowIcon::from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                                            std::uint32_t height) {
    if (width == 0 || height == 0) return base::unexpected(std::string("icon has no pixels"));
    if (width > 4096 || height > 4096) return base::unexpected(std::string("icon is larger than 4096 × 4096"));
    // A 16 × 16 icon needs exactly 1024 bytes; the row copies below rely on this to stay inside
    // the vector.
    if (rgba.size() != std::size_t(width) * height * 4)
        return base::unexpected(std::string("icon pixel data does not match ") + std::to_string(width) + " × " +
                                std::to_string(height));
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height), 32,
                                                    SDL_PIXELFORMAT_RGBA32);
    if (!s) return base::unexpected(std::string(SDL_GetError()));
    // Row by row, because SDL may pad rows: pitch can exceed width * 4.
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(s->pixels) + std::size_t(y) * s->pitch,
                    rgba.data() + std::size_t(y) * width * 4, std::size_t(width) * 4);
    WindowIcon icon;
    // The last owner releases the surface through SDL_FreeSurface, not delete.
    icon.surface_ = std::shared_ptr<SDL_Surface>(s, Free{});
    return icon;
}

}  // namespace engine
