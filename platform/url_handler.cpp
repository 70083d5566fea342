#include "platform/url_handler.hpp"

namespace platform {

bool is_web_address(std::string_view address) {
    if (!address.starts_with("https://") && !address.starts_with("http://")) return false;
    for (const char c : address) {
        // As signed char, UTF-8 bytes from 0x80 up would be negative and refused below.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '"') return false;
    }
    return true;
}

}  // namespace platform
