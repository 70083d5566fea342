#pragma once
// CPU images: decoding PNG and JPEG files into 8-bit RGBA, and resampling.
#include "base/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine::image {

// Larger images are refused before any pixel is decoded.
inline constexpr std::uint32_t kMaxDimension = 8192;

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4, rows top to bottom
};

// An image, or the text saying why the bytes did not decode.
using DecodeResult = base::Result<Image, std::string>;

// PNG or JPEG bytes to RGBA (other formats are refused); an error text on failure.
[[nodiscard]] DecodeResult decode_image(std::span<const std::uint8_t> bytes);

// Resamples with a Lanczos filter of window 3, each channel on its own (alpha not premultiplied),
// results clamped to 0..255. The same size returns a copy.
Image resize_lanczos3(const Image& source, std::uint32_t width, std::uint32_t height);

}  // namespace engine::image
