#pragma once
// The site logo at the top of the sidebar opens the publisher's web site in the default browser,
// unless an overlay is open over the screen.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/system.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "ui/login/resources.hpp"

namespace tovik::ui::login::site_link {

// The URL handler that opens it is the platform's (platform/url_handler.hpp).
inline constexpr const char* kSiteAddress = "https://www.toviktecnologia.com";

// Starts a program through the platform without waiting for it; the error text when it could not
// be started.
std::optional<std::string> start_detached_process(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments);

// How the site link starts the URL handler; tests put a recorder in its place.
struct ProcessStarter {
    std::function<std::optional<std::string>(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments)>
        start = start_detached_process;
};

void handle_site_logo_click(
    engine::Query<const engine::ui::Interaction, engine::With<SiteLogoLink>, engine::Changed<engine::ui::Interaction>>
        presses,
    engine::Query<const engine::ui::Node, engine::Optional<const engine::ui::ZIndex>> stacked,
    engine::Res<ProcessStarter> starter);

}  // namespace tovik::ui::login::site_link
