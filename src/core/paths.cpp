/*
 * Replaces invalid bytes in a string to make it valid UTF-8, and records the path of the running
 * executable, cleaned that way, in a file in the launcher's data folder.
 */
#include "core/paths.hpp"

#include "core/resources.hpp"
#include "engine/app/log.hpp"
#include "platform/private_file.hpp"
#include "platform/process_info.hpp"

namespace tovik::core::paths {

std::string to_utf8_lossy(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte
        // such as 0x80 matches no case and gets 0, which marks it as invalid.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            ok = (cc >> 6) == 0x2;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range: 0xC0 0x80 decodes
        // to 0, below the two-byte minimum of 0x80.
        ok = ok && !((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                     cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF));
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so what follows a broken lead byte is kept: 0xC3 0x41
            // gives the replacement character and then "A".
            ++i;
        }
    }
    return out;
}

void record_launcher_path() {
    auto exe = platform::executable_path();
    if (!exe) return;
    const std::filesystem::path folder = launcher_data_dir();
    if (!platform::create_private_dirs(folder)) return;
    // Written to a new file and renamed into place, never through a link planted at that name.
    auto written = platform::write_private_file(folder / kLauncherPathFile, to_utf8_lossy(exe->string()));
    if (!written) engine::log::warn("Failed to register launcher path: {}", written.error().text());
}

}  // namespace tovik::core::paths
