#pragma once

// Interface assets: images and fonts. An ImageHandle shares ownership of its image; when the last
// handle goes, the image (and, at the next frame drawn, its texture) is freed. The CPU pixels stay
// only until the renderer has uploaded them.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "engine/image/image.hpp"
#include "engine/ui/text.hpp"

namespace engine::ui {

namespace detail {
struct ImageData {
    std::uint64_t id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // emptied once uploaded
};
}  // namespace detail

class ImageHandle {
public:
    ImageHandle() = default;
    explicit ImageHandle(std::shared_ptr<detail::ImageData> data) : data_(std::move(data)) {}

    bool valid() const { return data_ != nullptr; }
    std::uint64_t id() const { return data_ ? data_->id : 0; }
    std::uint32_t width() const { return data_ ? data_->width : 0; }
    std::uint32_t height() const { return data_ ? data_->height : 0; }
    // Whether the CPU copy is still held (it is dropped once a renderer uploaded it).
    bool has_pixels() const { return data_ && !data_->rgba.empty(); }
    const std::shared_ptr<detail::ImageData>& data() const { return data_; }

    friend bool operator==(const ImageHandle& a, const ImageHandle& b) { return a.data_ == b.data_; }

private:
    std::shared_ptr<detail::ImageData> data_;
};

struct ImageError {
    std::string message;
};

// The image store (a resource). It holds no image itself: handles do.
class Images {
public:
    ImageHandle add(image::Image image);
    // Straight-alpha RGBA rows top to bottom; refused when the size does not match the pixels.
    [[nodiscard]] base::Result<ImageHandle, ImageError> from_rgba(std::uint32_t width, std::uint32_t height,
                                                                  std::vector<std::uint8_t> rgba);
    // PNG or JPEG (larger than image::kMaxDimension either way is refused).
    [[nodiscard]] base::Result<ImageHandle, ImageError> load_bytes(std::span<const std::uint8_t> bytes);
    [[nodiscard]] base::Result<ImageHandle, ImageError> load_file(const std::string& path);

    // Images some handle still holds.
    std::size_t live_count() const;

private:
    std::uint64_t next_id_ = 1;
    mutable std::vector<std::weak_ptr<detail::ImageData>> issued_;
};

// The font store (a resource): the layout's FontLibrary plus where each font came from, which the
// renderer needs to rasterise glyphs by index.
class Fonts {
public:
    struct Source {
        std::string path;  // empty for a font given as bytes
        // The bytes the layout's library holds, shared: a font is in memory once.
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        int face_index = 0;
    };

    Fonts();
    [[nodiscard]] base::Result<FontId, FontLoadError> load_file(const std::string& path, int face_index = 0);
    [[nodiscard]] base::Result<FontId, FontLoadError> load_bytes(std::vector<std::uint8_t> bytes, int face_index = 0);
    void set_fallbacks(std::vector<FontId> fallbacks) { library_->set_fallbacks(std::move(fallbacks)); }

    FontLibrary& library() { return *library_; }
    const FontLibrary& library() const { return *library_; }
    const Source* source(FontId font) const;

private:
    std::unique_ptr<FontLibrary> library_;
    std::map<FontId, Source> sources_;
};

}  // namespace engine::ui
