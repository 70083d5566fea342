#pragma once
// The launcher's configuration resources and the two folder rules the rest of the program uses.
#include "base/version.hpp"
#include "engine/app/plugin.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::core {

// Where the game's login server is.
struct ServerConfig {
    std::string host = "127.0.0.1";
    std::uint16_t port = 5100;
};

// The service addresses and the development switches; all built in.
struct LauncherConfig {
    std::string manifest_url;
    std::string api_base_url;
    std::optional<std::filesystem::path> dev_client_dir;
    bool legal_fetch_flag = false;
    // 0: production; 1: development with the local client of dev_client_dir; other: development
    // without a client. Set only by code and tests.
    int dev_mode = 0;
    // Lets plain "http://" addresses pass the HTTPS-only rule; set only by code and tests.
    bool allow_insecure_http = false;
};

struct GameConfig {
    std::string version = std::string(base::program_version());
    std::string environment = "production";
};

// The variable's value when it is set and valid UTF-8, unchanged (an empty value stays empty);
// otherwise the default.
std::string env_or_default(std::string_view name, std::string_view fallback);

// An unsigned 16-bit decimal: one optional leading '+', then digits only (leading zeros allowed).
std::optional<std::uint16_t> parse_port(std::string_view text);

ServerConfig server_config_from_env();
LauncherConfig built_in_launcher_config();
GameConfig game_config_from_env();

// Inserts GameConfig, ServerConfig and LauncherConfig, in that order, each only when the app does
// not hold it yet (one inserted earlier stays, and its variables are then not read).
class ResourcesPlugin final : public engine::Plugin {
public:
    void build(engine::App& app) override;
};

// Local application data, else roaming, else the user's temporary folder; then "Tovik".
std::filesystem::path launcher_data_dir();
// The game's folder below the system's install root: "TovikTecnologia" and "Ulmora".
std::filesystem::path default_game_install_dir();

}  // namespace tovik::core
