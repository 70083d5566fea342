// libFuzzer target: any input either is refused with a text or decodes to an image within the
// size limit whose pixel buffer holds exactly width * height * 4 bytes. Allocation beyond the
// fuzzer's limit (a size announced by the input and trusted before its data was seen) ends the
// run as a failure.
#include <cstddef>
#include <cstdint>
#include <span>
#include "engine/image/image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = engine::image::decode_image(std::span<const std::uint8_t>(data, size));
    if (decoded) {
        const engine::image::Image* img = &*decoded;
        if (img->width == 0 || img->height == 0 || img->width > engine::image::kMaxDimension ||
            img->height > engine::image::kMaxDimension ||
            img->rgba.size() != std::size_t{img->width} * img->height * 4) {
            __builtin_trap();
        }
    }
    return 0;
}
