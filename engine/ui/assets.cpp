#include "engine/ui/assets.hpp"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace engine::ui {

ImageHandle Images::add(image::Image image) {
    auto data = std::make_shared<detail::ImageData>();
    data->id = next_id_++;
    data->width = image.width;
    data->height = image.height;
    data->rgba = std::move(image.rgba);
    // Forget expired entries now and then, so the list stays as long as the live images.
    if (issued_.size() >= 64 && issued_.size() % 64 == 0)
        std::erase_if(issued_, [](const auto& w) { return w.expired(); });
    issued_.push_back(data);
    return ImageHandle(std::move(data));
}

base::Result<ImageHandle, ImageError> Images::from_rgba(std::uint32_t width, std::uint32_t height,
                                                        std::vector<std::uint8_t> rgba) {
    if (width == 0 || height == 0 || width > image::kMaxDimension || height > image::kMaxDimension)
        return base::unexpected(ImageError{"image size out of range"});
    if (rgba.size() != std::size_t(width) * height * 4)
        return base::unexpected(ImageError{"pixel data does not match the size"});
    return add(image::Image{width, height, std::move(rgba)});
}

base::Result<ImageHandle, ImageError> Images::load_bytes(std::span<const std::uint8_t> bytes) {
    auto decoded = image::decode_image(bytes);
    if (!decoded) return base::unexpected(ImageError{std::move(decoded).error()});
    return add(*std::move(decoded));
}

// Through SDL, which takes the path as UTF-8 on every system (on Windows it opens the file by its
// UTF-16 name): a std::ifstream of the narrow text would read it in the ANSI code page there, and
// lose a folder named in another script.
static std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
    std::unique_ptr<SDL_RWops, int (*)(SDL_RWops*)> rw(SDL_RWFromFile(path.c_str(), "rb"), SDL_RWclose);
    if (!rw) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const std::size_t n = SDL_RWread(rw.get(), chunk, 1, sizeof chunk);
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // SDL_RWread tells an error from the end only through SDL_GetError; a short file is no error.
    return bytes;
}

base::Result<ImageHandle, ImageError> Images::load_file(const std::string& path) {
    auto bytes = read_file(path);
    if (!bytes) return base::unexpected(ImageError{"cannot read " + path});
    auto result = load_bytes(*bytes);
    if (!result) result.error().message = path + ": " + result.error().message;
    return result;
}

std::size_t Images::live_count() const {
    std::erase_if(issued_, [](const auto& w) { return w.expired(); });
    return issued_.size();
}

Fonts::Fonts() : library_(std::make_unique<FontLibrary>()) {}

base::Result<FontId, FontLoadError> Fonts::load_file(const std::string& path, int face_index) {
    auto result = library_->load_file(path, face_index);
    if (result) sources_[*result] = Source{path, library_->font_data(*result), face_index};
    return result;
}

base::Result<FontId, FontLoadError> Fonts::load_bytes(std::vector<std::uint8_t> bytes, int face_index) {
    auto result = library_->load_bytes(std::move(bytes), face_index);
    if (result) sources_[*result] = Source{{}, library_->font_data(*result), face_index};
    return result;
}

const Fonts::Source* Fonts::source(FontId font) const {
    auto it = sources_.find(font);
    return it == sources_.end() ? nullptr : &it->second;
}

}  // namespace engine::ui
