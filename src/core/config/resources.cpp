/*
 * Builds the three configuration resources from environment variables and compiled-in values, and
 * settles the data and install folders. ResourcesPlugin::build calls the builder of a resource
 * only when the world lacks it, so one inserted beforehand wins. The variables are read at that
 * moment, so pairs from a configuration file count only if they were merged into the environment
 * earlier.
 */
#include "core/config/resources.hpp"

#include "core/config/service_address.hpp"

#include "engine/app/app.hpp"

#include "platform/known_folders.hpp"
#include "platform/process_info.hpp"

namespace tovik::core {

std::string env_or_default(std::string_view name, std::string_view fallback) {
    if (auto v = platform::get_env(name)) return *v;
    return std::string(fallback);
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checking after each digit keeps the next multiplication far inside 32 bits: the largest
        // intermediate is 65535 * 10 + 9. "65536" fails at its last digit, while "00080" gives 80.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

ServerConfig server_config_from_env() {
    ServerConfig config;
    config.host = env_or_default("ULMORA_SERVER_HOST", "127.0.0.1");
    // An unset variable keeps the member's default; a set one that does not parse, such as
    // "70000", gives 5100. "0" parses, so port 0 is passed on.
    if (auto text = platform::get_env("ULMORA_SERVER_PORT")) config.port = parse_port(*text).value_or(5100);
    return config;
}

LauncherConfig built_in_launcher_config() {
    LauncherConfig config;
    config.api_base_url = std::string(service_base_url());
    config.manifest_url = config.api_base_url + "/v1/updates/manifest";
    return config;
}

GameConfig game_config_from_env() {
    GameConfig config;
    config.environment = env_or_default("TOVIK_LAUNCHER_ENV", "production");
    return config;
}

void ResourcesPlugin::build(engine::App& app) {
    engine::World& world = app.world();
    if (!world.has_resource<GameConfig>()) world.insert_resource(game_config_from_env());
    if (!world.has_resource<ServerConfig>()) world.insert_resource(server_config_from_env());
    if (!world.has_resource<LauncherConfig>()) world.insert_resource(built_in_launcher_config());
}

std::filesystem::path launcher_data_dir() {
    if (auto local = platform::local_app_data_dir()) return *local / "Tovik";
    if (auto roaming = platform::roaming_app_data_dir()) return *roaming / "Tovik";
    return platform::user_temp_dir() / "Tovik";
}

std::filesystem::path default_game_install_dir() {
    return platform::game_install_root() / "TovikTecnologia" / "Ulmora";
}

}  // namespace tovik::core
