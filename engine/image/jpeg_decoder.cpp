#include "engine/image/decoders.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace engine::image::detail {
namespace {

// A progressive file may hold any number of scans, each a pass over the whole image: without a
// bound a small file keeps the decoder busy for minutes. Real encoders write about ten.
constexpr int kMaxScans = 500;

// libjpeg's own working memory (a progressive image keeps every coefficient until the last
// scan: two bytes per sample, about 400 MiB for the largest image we accept).
constexpr long kMaxDecoderMemory = 512L << 20;

// Output taken in one piece before decoding (a 4096 x 4096 picture).
constexpr std::size_t kUpFrontBytes = std::size_t{64} << 20;

// libjpeg reports errors by calling error_exit, which must not return; it jumps back to the
// decoding function, which holds no object with a destructor between the jump's ends.
struct ErrorManager {
    jpeg_error_mgr pub{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are let through, except the end of the input: libjpeg would fill the missing rows
// with grey and call the image whole.
void on_message(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) on_error(cinfo);
}

void on_progress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
        std::longjmp(err->jump, 1);
    }
}

// Adobe writes CMYK inverted, so each colour channel scaled by K gives the RGB value.
void cmyk_to_rgba(std::uint8_t* row, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t* p = row + std::size_t{x} * 4;
        const unsigned k = p[3];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * k + 127) / 255);
        p[3] = 255;
    }
}

struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    jpeg_progress_mgr progress{};
};

// Fills `out` or `error`; false on failure. The caller destroys `d` either way.
[[nodiscard]] bool run(Decoder& d, std::span<const std::uint8_t> bytes, Image& out, std::string& error) {
    if (setjmp(d.err.jump)) {
        error = std::string("JPEG: ") + d.err.message;
        return false;
    }
    // Created here so that its own failure (out of memory) lands on the jump above.
    jpeg_create_decompress(&d.cinfo);
    d.cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(&d.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    if (d.cinfo.image_width > kMaxDimension || d.cinfo.image_height > kMaxDimension) {
        error = too_large(d.cinfo.image_width, d.cinfo.image_height);
        return false;
    }
    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&d.cinfo);

    out.width = d.cinfo.output_width;
    out.height = d.cinfo.output_height;
    const std::size_t stride = std::size_t{out.width} * 4;
    const std::size_t total = stride * out.height;
    // Up to kUpFrontBytes the buffer is taken at once (copying it while it grows row by row made
    // decoding twice as slow); past that it grows with the rows that actually decode, so a short file that announces a huge image costs no more than
    // the rows it holds.
    out.rgba.reserve(std::min(total, kUpFrontBytes));
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const std::size_t row = d.cinfo.output_scanline;
        const std::size_t needed = (row + 1) * stride;
        if (needed > out.rgba.capacity()) out.rgba.reserve(std::min(total, std::max(needed, 2 * out.rgba.capacity())));
        out.rgba.resize(needed);
        JSAMPROW line = out.rgba.data() + row * stride;
        jpeg_read_scanlines(&d.cinfo, &line, 1);
        if (cmyk) cmyk_to_rgba(line, out.width);
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

}  // namespace

DecodeResult decode_jpeg(std::span<const std::uint8_t> bytes) {
    Decoder d;
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = on_error;
    d.err.pub.emit_message = on_message;
    d.progress.progress_monitor = on_progress;
    d.cinfo.progress = &d.progress;

    Image img;
    std::string error;
    const bool ok = run(d, bytes, img, error);
    jpeg_destroy_decompress(&d.cinfo);
    if (!ok) return base::unexpected(std::move(error));
    return img;
}

}  // namespace engine::image::detail
