/*
 * Opens the fixed site address when the logo is pressed, unless an overlay is stacked above the
 * screen. The click handler looks for a press, then for an overlay, asks the platform for the URL
 * handler's command and hands it to the injected ProcessStarter, whose default is
 * start_detached_process. A failure in either of the last two steps is logged as a warning and the
 * click has no further effect.
 */
#include "ui/login/site_link.hpp"

#include "engine/log/log.hpp"
#include "platform/child_process.hpp"
#include "platform/url_handler.hpp"

namespace tovik::ui::login::site_link {

std::optional<std::string> start_detached_process(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments) {
    auto started = platform::ChildProcess::spawn(platform::SpawnOptions{program, arguments, {}, {}});
    // The handle is dropped at once: how the handler ends is of no interest.
    if (!started) return started.error().message;
    return std::nullopt;
}

void handle_site_logo_click(
    engine::Query<const engine::ui::Interaction, engine::With<SiteLogoLink>, engine::Changed<engine::ui::Interaction>>
        presses,
    engine::Query<const engine::ui::Node, engine::Optional<const engine::ui::ZIndex>> stacked,
    engine::Res<ProcessStarter> starter) {
    bool pressed = false;
    for (const engine::ui::Interaction& interaction : presses)
        pressed |= interaction == engine::ui::Interaction::Pressed;
    if (!pressed) return;
    // An overlay is open: the block overlays stack at 100 and 110.
    for (auto [node, z_override] : stacked) {
        // A separate ZIndex component wins over the one in the node's style. With a local 100 the
        // click is dropped; a local 99 lets it through.
        const engine::ui::ZIndex z = z_override ? *z_override : node.style.z_index;
        if (z.kind == engine::ui::ZIndex::Kind::Local && z.value > 99) return;
    }
    auto handler = platform::url_handler_command(kSiteAddress);
    if (!handler) {
        engine::log::warn("Failed to open {} in the browser: {}", kSiteAddress, handler.error());
        return;
    }
    // A value here is the error text; an empty optional means the handler was started.
    if (auto error = starter->start(handler->executable, handler->arguments))
        engine::log::warn("Failed to open {} in the browser: {}", kSiteAddress, *error);
}

}  // namespace tovik::ui::login::site_link
