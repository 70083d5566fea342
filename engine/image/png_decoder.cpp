#include "engine/image/decoders.hpp"

#include <spng.h>

#include <algorithm>
#include <memory>

namespace engine::image::detail {
namespace {

// Ancillary chunks (text, profiles) are never used; these only bound what the decoder keeps of
// them. Image data is streamed from the input and is not subject to them.
constexpr std::size_t kChunkSizeLimit = 1u << 20;
constexpr std::size_t kChunkCacheLimit = 4u << 20;
constexpr int kChunkCountLimit = 1000;

// Deflate cannot expand its input by more than about 1032 to 1, so image data that needs more
// than this many times the whole file cannot be there: refusing it up front keeps a small file
// that announces a large image from making us allocate for pixels it does not hold.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

std::uint64_t channels_of(std::uint8_t colour_type) {
    switch (colour_type) {
        case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
        default: return 1;  // grey and indexed
    }
}

// Bytes of filtered image data before compression (one filter byte per row; interlacing adds a
// little more, so this is a lower bound).
std::uint64_t raw_data_size(const spng_ihdr& ihdr) {
    const std::uint64_t bits_per_row = std::uint64_t{ihdr.width} * channels_of(ihdr.color_type) * ihdr.bit_depth;
    return std::uint64_t{ihdr.height} * (1 + (bits_per_row + 7) / 8);
}

std::string failure(int code) { return std::string("PNG: ") + spng_strerror(code); }

}  // namespace

DecodeResult decode_png(std::span<const std::uint8_t> bytes) {
    std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(0));
    if (!ctx) return base::unexpected(std::string("PNG: out of memory"));
    spng_set_image_limits(ctx.get(), kMaxDimension, kMaxDimension);
    spng_set_chunk_limits(ctx.get(), kChunkSizeLimit, kChunkCacheLimit);
    spng_set_option(ctx.get(), SPNG_CHUNK_COUNT_LIMIT, kChunkCountLimit);
    if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()); rc != 0)
        return base::unexpected(failure(rc));

    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx.get(), &ihdr); rc != 0) {
        if (rc == SPNG_EUSER_WIDTH || rc == SPNG_EUSER_HEIGHT) {
            // The header was refused before we could see it; its fields sit at a fixed place.
            const auto be32 = [&](std::size_t at) {
                return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
                       static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
            };
            return base::unexpected(too_large(be32(16), be32(20)));
        }
        return base::unexpected(failure(rc));
    }
    if (raw_data_size(ihdr) > std::uint64_t{bytes.size()} * kDeflateMaxRatio) {
        return base::unexpected(std::string("PNG: image data too short for a ") + std::to_string(ihdr.width) + " x " +
                                std::to_string(ihdr.height) + " image");
    }

    std::size_t size = 0;
    if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size); rc != 0)
        return base::unexpected(failure(rc));
    Image img;
    img.width = ihdr.width;
    img.height = ihdr.height;
    img.rgba.resize(size);
    // A tRNS chunk becomes alpha, as for any decoder that hands out RGBA.
    if (int rc = spng_decode_image(ctx.get(), img.rgba.data(), img.rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        rc != 0) {
        return base::unexpected(failure(rc));
    }
    return img;
}

}  // namespace engine::image::detail
