/*
 * Chooses a decoder by the leading bytes of the input, and resamples RGBA images in two passes,
 * one per axis. For each axis the resize asks taps_for which source pixels feed each output sample
 * and with what weights. The first pass leaves its sums as doubles, so rounding to bytes happens
 * once, at the end.
 */
#include "engine/image/image.hpp"

#include "engine/image/decoders.hpp"

#include <algorithm>
#include <cmath>

namespace engine::image {
namespace {

constexpr double kPi = 3.14159265358979323846;

double sinc(double x) {
    // The division below would be 0 / 0 here; the limit is 1.
    if (x == 0.0) return 1.0;
    const double px = kPi * x;
    return std::sin(px) / px;
}

double lanczos3(double x) {
    x = std::fabs(x);
    return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// One output sample's taps along an axis: the first source index and the normalised weights.
struct Taps {
    std::int64_t first = 0;
    std::vector<double> weights;
};

// Maps the centre of each output sample back to source coordinates and weighs the pixels around
// it. From 8 pixels to 4 the scale is 2 and the support 6, so sample 0 has its centre at 1 and its
// taps run from -5 to 7.
std::vector<Taps> taps_for(std::uint32_t src, std::uint32_t dst) {
    std::vector<Taps> out(dst);
    const double scale = static_cast<double>(src) / dst;
    // When shrinking, the filter widens so every source pixel contributes (no aliasing).
    const double support = 3.0 * std::max(scale, 1.0);
    const double stretch = std::max(scale, 1.0);
    for (std::uint32_t i = 0; i < dst; ++i) {
        const double centre = (i + 0.5) * scale;
        const auto lo = static_cast<std::int64_t>(std::floor(centre - support));
        const auto hi = static_cast<std::int64_t>(std::ceil(centre + support));
        Taps t;
        t.first = lo;
        double sum = 0.0;
        for (std::int64_t j = lo; j <= hi; ++j) {
            // Pixel j has its centre at j + 0.5. Dividing by the stretch brings the widened
            // distance back into the filter's window of 3.
            const double w = lanczos3((j + 0.5 - centre) / stretch);
            t.weights.push_back(w);
            sum += w;
        }
        // With weights that add up to 1, an area of one colour keeps its value.
        if (sum != 0.0)
            for (double& w : t.weights) w /= sum;
        out[i] = std::move(t);
    }
    return out;
}

// Taps beyond an edge reuse the edge pixel. The size must not be zero, or the upper bound would
// fall below the lower one.
std::int64_t clamp_index(std::int64_t i, std::uint32_t size) {
    return std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(size) - 1);
}

}  // namespace

DecodeResult decode_image(std::span<const std::uint8_t> bytes) {
    if (detail::is_png(bytes)) return detail::decode_png(bytes);
    if (detail::is_jpeg(bytes)) return detail::decode_jpeg(bytes);
    return base::unexpected(std::string("not an image"));
}

Image resize_lanczos3(const Image& source, std::uint32_t width, std::uint32_t height) {
    if (source.width == width && source.height == height) return source;
    Image out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    // An empty source gives the requested size filled with zeros, which is transparent black.
    if (source.width == 0 || source.height == 0 || width == 0 || height == 0) return out;

    // Horizontal pass into floating point, then vertical pass with clamping.
    const auto xt = taps_for(source.width, width);
    // Already at the output width, but still at the source height.
    std::vector<double> mid(static_cast<std::size_t>(width) * source.height * 4);
    for (std::uint32_t y = 0; y < source.height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            double acc[4] = {0, 0, 0, 0};
            const Taps& t = xt[x];
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const std::int64_t sx = clamp_index(t.first + static_cast<std::int64_t>(k), source.width);
                const std::uint8_t* p = &source.rgba[(static_cast<std::size_t>(y) * source.width + sx) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
            }
            double* m = &mid[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int c = 0; c < 4; ++c) m[c] = acc[c];
        }
    }
    const auto yt = taps_for(source.height, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const Taps& t = yt[y];
        for (std::uint32_t x = 0; x < width; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const std::int64_t sy = clamp_index(t.first + static_cast<std::int64_t>(k), source.height);
                const double* m = &mid[(static_cast<std::size_t>(sy) * width + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * m[c];
            }
            std::uint8_t* o = &out.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // Negative weights can push a sum out of range: -7.6 rounds to -8 and becomes 0, where
            // the bare cast would wrap to 248.
            for (int c = 0; c < 4; ++c) o[c] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[c]), 0L, 255L));
        }
    }
    return out;
}

}  // namespace engine::image
