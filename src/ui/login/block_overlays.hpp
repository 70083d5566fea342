#pragma once
// The block overlays that tell the player why signing in cannot go on: the penalty list, the
// account review and the maintenance notice. Each is a top-level entity over the whole window
// (outside the login screen's tree); one press of any OK button closes all of them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "networking/records.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

inline constexpr engine::ui::ZIndex kPenaltyModalZ{engine::ui::ZIndex::Kind::Local, 100};
inline constexpr engine::ui::ZIndex kReviewModalZ{engine::ui::ZIndex::Kind::Local, 100};
inline constexpr engine::ui::ZIndex kMaintenanceModalZ{engine::ui::ZIndex::Kind::Local, 110};

// The key whose translation names a penalty's category; none for a code without one (the code is
// then shown as it is). Codes compare byte for byte.
std::optional<std::string_view> penalty_category_key(std::string_view code);
// The key of the acknowledgement caption for the notice's status code.
std::string_view penalty_ack_key(const std::optional<std::string>& selector);
// "YYYY-MM-DD HH:MM" as the localised date text; any other shape comes back unchanged.
std::string format_penalty_date(std::string_view text);

// One labelled line of a penalty: the label above its value.
void spawn_penalty_item(engine::ChildBuilder& parent, const UiTheme& theme, std::string label, std::string value);
// The penalty list with its scrollbar and the acknowledgement button. Each call adds one overlay.
void spawn_penalty_modal(engine::Commands& commands, const UiTheme& theme,
                         const std::vector<networking::PenaltyDisplay>& penalties,
                         const std::optional<std::string>& ack_selector);

// The band with the full-width button that closes every block overlay.
void spawn_block_modal_footer(engine::ChildBuilder& panel, const UiTheme& theme, std::string caption);
void spawn_review_modal(engine::Commands& commands, const UiTheme& theme, std::string message);
void spawn_maintenance_modal(engine::Commands& commands, const UiTheme& theme, std::string message);

}  // namespace tovik::ui::login
