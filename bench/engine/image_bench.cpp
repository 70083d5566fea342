// Decoding a background-sized image (1280 x 720) as PNG and as JPEG, with our decoders and with
// stb_image, which they replaced. The images are made here: a smooth picture with some texture,
// so that neither format gets an unusually easy input.
#include "engine/image/image.hpp"

#include <benchmark/benchmark.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::vector<std::uint8_t> picture() {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    // A fixed seed makes the picture, and so both encoded inputs, the same on every run.
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // A linear congruential step that relies on unsigned wrap-around. Its low bits repeat
            // quickly, so only the top four are used below.
            noise = noise * 1664525u + 1013904223u;
            const double wave = std::sin(x * 0.013) * std::cos(y * 0.021);
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 255 / kWidth);
            // The wave lies within -1 to 1, so the channel stays between 27 and 227 and never
            // overflows a byte.
            p[1] = static_cast<std::uint8_t>(127 + 100 * wave);
            // The noise adds 0 to 15. In the last row 719 * 255 / 720 is 254, so the sum can reach
            // 269, which the mask wraps to 13.
            p[2] = static_cast<std::uint8_t>((y * 255 / kHeight + (noise >> 28)) & 0xff);
        }
    }
    return rgb;
}

std::vector<std::uint8_t> encoded(bool jpeg) {
    const auto rgb = picture();
    std::vector<std::uint8_t> out;
    // The writer may deliver its output in several pieces, so each call appends.
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    if (jpeg) {
        stbi_write_jpg_to_func(sink, &out, kWidth, kHeight, 3, rgb.data(), 90);
    } else {
        stbi_write_png_to_func(sink, &out, kWidth, kHeight, 3, rgb.data(), kWidth * 3);
    }
    return out;
}

// The first call encodes both formats, whichever is asked for. Callers fetch the bytes before
// their timed loop, so encoding is not measured.
const std::vector<std::uint8_t>& file(bool jpeg) {
    static const std::vector<std::uint8_t> png = encoded(false);
    static const std::vector<std::uint8_t> jpg = encoded(true);
    return jpeg ? jpg : png;
}

void decode_with_engine(benchmark::State& state) {
    const auto& bytes = file(state.range(0) != 0);
    for (auto _ : state) {
        auto image = engine::image::decode_image(bytes);
        benchmark::DoNotOptimize(image);
    }
    // Throughput counts decoded pixels at four bytes each, 3,686,400 per iteration, not the
    // compressed size, so PNG and JPEG figures compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void decode_with_stb(benchmark::State& state) {
    const auto& bytes = file(state.range(0) != 0);
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        // The final 4 requests RGBA output although the encoded picture has three channels.
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
        benchmark::DoNotOptimize(pixels);
        // Freeing is part of the timed work, just as the engine's image is destroyed at the end of
        // each iteration.
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

}  // namespace

// Argument 0: PNG, 1: JPEG.
BENCHMARK(decode_with_engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(decode_with_stb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
