#include "core/shell/paths.hpp"
#include "base/utf8.hpp"

#include "core/config/resources.hpp"
#include "engine/log/log.hpp"
#include "platform/path_text.hpp"
#include "platform/private_file.hpp"
#include "platform/process_info.hpp"

namespace tovik::core::paths {

std::string to_utf8_lossy(std::string_view s) { return base::utf8::to_lossy(s); }

void record_launcher_path() {
    auto exe = platform::executable_path();
    if (!exe) return;
    const std::filesystem::path folder = launcher_data_dir();
    if (!platform::create_private_dirs(folder)) return;
    // Written to a new file and renamed into place, never through a link planted at that name.
    auto written = platform::write_private_file(folder / kLauncherPathFile, platform::path_text(*exe));
    if (!written) engine::log::warn("Failed to register launcher path: {}", written.error().text());
}

}  // namespace tovik::core::paths
