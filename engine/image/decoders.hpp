#pragma once
// The format decoders behind decode_image. Each one checks the announced size against
// kMaxDimension before it allocates anything for the pixels.
#include "engine/image/image.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace engine::image::detail {

inline bool is_png(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() >= 8 && std::equal(std::begin(signature), std::end(signature), bytes.begin());
}

inline bool is_jpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

[[nodiscard]] DecodeResult decode_png(std::span<const std::uint8_t> bytes);
[[nodiscard]] DecodeResult decode_jpeg(std::span<const std::uint8_t> bytes);

inline std::string too_large(std::uint32_t width, std::uint32_t height) {
    return "image too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

}  // namespace engine::image::detail
