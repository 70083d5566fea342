/*
 * Checks that PNG and JPEG bytes decode to RGBA, that other or damaged input comes back as an
 * error, and that Lanczos resizing keeps its results in range. Inputs are either encoded on the
 * spot with stb, in some cases then patched or cut, or read from disk under directories set at
 * build time. Pixels are four bytes each in row order, so byte `i * 4` is the red of pixel `i`.
 */
#include "engine/image/image.hpp"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace {

using engine::image::Image;

bool has_image(const engine::image::DecodeResult& r) { return r.has_value(); }
bool is_refused(const engine::image::DecodeResult& r) { return !r.has_value(); }

std::vector<std::uint8_t> encode(const Image& img, bool jpeg) {
    std::vector<std::uint8_t> out;
    // stb hands over the output in pieces, so the bytes are appended. It takes a plain function
    // pointer, which a lambda with captures cannot become, so the vector travels as `ctx`.
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    const int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
    if (jpeg) {
        // JPEG has no alpha channel, so the fourth byte of each pixel is lost here.
        stbi_write_jpg_to_func(sink, &out, w, h, 4, img.rgba.data(), 95);
    } else {
        stbi_write_png_to_func(sink, &out, w, h, 4, img.rgba.data(), w * 4);
    }
    return out;
}

Image filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
    Image img{w, h, {}};
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i)
        img.rgba.insert(img.rgba.end(), px.begin(), px.end());
    return img;
}

TEST(Image, png_and_jpeg_decode_to_rgba_and_other_formats_are_refused) {
    const Image src = filled(3, 2, {10, 200, 30, 128});
    auto png = engine::image::decode_image(encode(src, false));
    ASSERT_TRUE(has_image(png));
    // PNG is lossless, so the match is exact; it also shows that colour is not multiplied by the
    // alpha of 128.
    EXPECT_EQ(png.value().rgba, src.rgba);

    auto jpg = engine::image::decode_image(encode(filled(8, 8, {200, 100, 50, 255}), true));
    ASSERT_TRUE(has_image(jpg));
    EXPECT_EQ(jpg.value().width, 8u);
    // JPEG changes colours a little, hence the margin of 4; alpha is not in the data and is filled
    // in as 255.
    EXPECT_NEAR(jpg.value().rgba[0], 200, 4);
    EXPECT_EQ(jpg.value().rgba[3], 255);

    const std::vector<std::uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    EXPECT_TRUE(is_refused(engine::image::decode_image(gif)));
    EXPECT_TRUE(is_refused(engine::image::decode_image({})));
    auto truncated = encode(src, false);
    truncated.resize(truncated.size() / 2);
    EXPECT_TRUE(is_refused(engine::image::decode_image(truncated)));
}

TEST(Image, sizes_over_the_limit_are_refused_before_decoding) {
    for (bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "jpeg" : "png");
        // 8192 is the longest side taken and 8193 the first refused, which is tried as a width and
        // as a height.
        EXPECT_TRUE(has_image(engine::image::decode_image(encode(filled(8192, 1, {0, 0, 0, 0}), jpeg))));
        auto wide = engine::image::decode_image(encode(filled(8193, 1, {0, 0, 0, 0}), jpeg));
        ASSERT_TRUE(is_refused(wide));
        EXPECT_NE(wide.error().find("too large (8193 x 1)"), std::string::npos) << wide.error();
        EXPECT_TRUE(is_refused(engine::image::decode_image(encode(filled(1, 8193, {0, 0, 0, 0}), jpeg))));
    }
}

std::vector<std::uint8_t> read_seed(const char* name) {
    std::ifstream in(std::string(TOVIK_IMAGE_SEED_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_be32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    // Writes the highest byte first, by shifts of 24, 16, 8 and 0: 8000 is 0x1f40 and is stored as
    // 00 00 1f 40. The four bytes must already exist in the vector.
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (24 - 8 * i));
}

// A PNG whose header announces `width` x `height` but whose data holds one row at most.
std::vector<std::uint8_t> png_announcing(std::uint32_t width, std::uint32_t height) {
    auto png = encode(filled(1, 1, {1, 2, 3, 4}), false);
    // The header chunk follows the 8-byte signature and begins with 4 bytes of length and 4 of
    // type, so width is at 16 and height at 20.
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    // The checksum covers the type and the 13 data bytes, 17 in all from offset 12, and is stored
    // right after them at 29. Without a matching one the image would be refused for its checksum
    // and not for what it announces.
    const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
    put_be32(png, 29, crc);
    return png;
}

// A JPEG whose frame header announces `width` x `height`, cut after its first scan's header.
std::vector<std::uint8_t> jpeg_announcing(std::uint16_t width, std::uint16_t height) {
    auto jpg = encode(filled(16, 16, {90, 90, 90, 255}), true);
    // Starts behind the two-byte start marker; the bound keeps the furthest access, `i + 8`,
    // inside the data.
    for (std::size_t i = 2; i + 8 < jpg.size(); ++i) {
        // The baseline frame header: marker, two bytes of length, one of sample precision, then
        // height before width, each with its high byte first.
        if (jpg[i] == 0xff && jpg[i + 1] == 0xc0) {
            jpg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpg[i + 6] = static_cast<std::uint8_t>(height);
            jpg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpg[i + 8] = static_cast<std::uint8_t>(width);
        }
        if (jpg[i] == 0xff && jpg[i + 1] == 0xda) {
            // The scan header's length counts its own two bytes but not the marker, hence the 2;
            // the 4 keeps a few bytes of scan data.
            jpg.resize(i + 2 + (jpg[i + 2] << 8 | jpg[i + 3]) + 4);
            break;
        }
    }
    return jpg;
}

TEST(Image, crafted_and_damaged_inputs_are_refused) {
    // 8000 is under the limit of 8192, so the two cases that announce 8000 x 8000 have to be
    // refused for their missing data and not for their size.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        // Huffman table counts summing past 256: once an index past the decoder's table.
        {"jpeg huffman counts over 256", read_seed("jpeg-huffman-overflow")},
        // 61 bytes whose data chunk claims 1 GiB: once a 1 GiB allocation.
        {"png data chunk of 1 GiB", read_seed("png-idat-1gib")},
        {"png announcing 8000 x 8000 with one pixel of data", png_announcing(8000, 8000)},
        {"png announcing zero width", png_announcing(0, 1)},
        // libjpeg fills missing rows with grey and calls that a whole image.
        {"jpeg announcing 8000 x 8000 cut after the scan header", jpeg_announcing(8000, 8000)},
        {"jpeg cut in its scan",
         [] {
             auto j = read_seed("jpeg-baseline");
             j.resize(j.size() - 40);
             return j;
         }()},
        {"jpeg signature alone", {0xff, 0xd8, 0xff}},
        {"png signature alone", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}},
        {"png with a damaged header checksum",
         [] {
             auto p = read_seed("png-rgba");
             // Offset 29 is the first byte of the header chunk's checksum; the header fields
             // themselves stay intact.
             p[29] ^= 0xff;
             return p;
         }()},
    };
    for (const auto& c : cases) {
        auto result = engine::image::decode_image(c.bytes);
        EXPECT_TRUE(is_refused(result)) << c.name;
    }
}

TEST(Image, every_kind_the_decoders_take_decodes_to_rgba) {
    const struct {
        const char* seed;
        std::uint32_t width, height;
        std::array<std::uint8_t, 4> first_pixel;  // alpha exact, colour within a JPEG's error
    } cases[] = {
        {"png-empty-idat", 1, 1, {0x10, 0x20, 0x30, 0x40}},  // an empty data chunk is valid PNG
        {"png-rgba", 16, 12, {255, 0, 0, 128}},
        {"png-interlaced", 16, 12, {255, 0, 0, 255}},
        {"png-palette-trns", 16, 12, {197, 197, 197, 255}},
        {"jpeg-baseline", 24, 16, {255, 0, 0, 255}},
        {"jpeg-progressive", 24, 16, {255, 0, 0, 255}},
        {"jpeg-grey", 24, 16, {255, 255, 255, 255}},
        {"jpeg-cmyk", 24, 16, {15, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        auto result = engine::image::decode_image(read_seed(c.seed));
        ASSERT_TRUE(has_image(result)) << result.error();
        const Image& img = result.value();
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
        // Ends the test on a buffer of the wrong size, before the first pixel is indexed below.
        ASSERT_EQ(img.rgba.size(), std::size_t{c.width} * c.height * 4);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(img.rgba[ch], c.first_pixel[ch], 12) << ch;
        EXPECT_EQ(img.rgba[3], c.first_pixel[3]);
    }
}

TEST(Image, lanczos_keeps_flat_areas_flat_and_filters_channels_apart) {
    // Colour under zero alpha is kept as it is: the channels are not premultiplied.
    const Image flat = filled(256, 256, {255, 0, 0, 0});
    // Filtering premultiplied colour would lose the red under zero alpha and give 0 where 255 is
    // expected.
    const Image small = engine::image::resize_lanczos3(flat, 32, 32);
    ASSERT_EQ(small.rgba.size(), 32u * 32u * 4u);
    for (std::size_t i = 0; i < small.rgba.size(); i += 4) {
        ASSERT_EQ(small.rgba[i], 255);
        ASSERT_EQ(small.rgba[i + 1], 0);
        ASSERT_EQ(small.rgba[i + 3], 0);
    }
}

TEST(Image, lanczos_shrinks_fine_detail_to_its_average_and_clamps_the_ringing) {
    Image checker{64, 64, {}};
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            std::uint8_t v = ((x + y) % 2) ? 255 : 0;
            checker.rgba.insert(checker.rgba.end(), {v, v, v, 255});
        }
    const Image small = engine::image::resize_lanczos3(checker, 8, 8);
    // Each result pixel stands for 8 x 8 source pixels, half 0 and half 255, with a mean of 127.5;
    // picking single pixels would give 0 or 255 instead.
    for (std::size_t i = 0; i < small.rgba.size(); i += 4) EXPECT_NEAR(small.rgba[i], 128, 3);

    // A hard edge rings above 255 and below 0 with this filter; the results stay in range.
    Image edge{16, 1, {}};
    for (std::uint32_t x = 0; x < 16; ++x) {
        std::uint8_t v = x < 8 ? 0 : 255;
        edge.rgba.insert(edge.rgba.end(), {v, v, v, 255});
    }
    // Clamped, not wrapped: an overshoot past 255 must not come out as a dark pixel.
    const Image big = engine::image::resize_lanczos3(edge, 64, 1);
    // The edge at source pixel 8 lands at 32 after scaling by 4. Pixels 28 to 35, one source pixel
    // to each side, form the ramp and are not checked. A wrapped 260 would read as 4 and fail the
    // bound of 215.
    for (std::uint32_t x = 0; x < 64; ++x) {
        if (x < 28) {
            EXPECT_LE(big.rgba[x * 4], 40) << x;
        }
        if (x > 35) {
            EXPECT_GE(big.rgba[x * 4], 215) << x;
        }
    }
}

TEST(Image, the_launcher_icon_is_a_256_square_that_shrinks_to_the_tray_size) {
    std::ifstream in(std::string(TOVIK_SOURCE_DIR) + "/assets/images/icon.png", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto icon = engine::image::decode_image(bytes);
    ASSERT_TRUE(has_image(icon));
    EXPECT_EQ(icon.value().width, 256u);
    EXPECT_EQ(icon.value().height, 256u);
    // 32 x 32 pixels of 4 bytes each make 4096.
    EXPECT_EQ(engine::image::resize_lanczos3(icon.value(), 32, 32).rgba.size(), 4096u);
}

}  // namespace
