/*
 * Declares the marker components, the checkbox state and the systems that act on them. Markers
 * carry no data and serve as query filters, so an entity needs both the marker and the components
 * its system queries to be handled at all. The query aliases divide interactive nodes into inputs,
 * buttons and thumbs for the two cursor systems.
 */
#pragma once
// Hover colours of buttons and links, the checkbox toggle, the countdown text and the pointer icon.
#include "engine/app/alarm.hpp"
#include "engine/app/system.hpp"
#include "engine/app/time.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "ui/components.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/countdown.hpp"

namespace tovik::ui {

// Its BackgroundColor follows the hover state.
struct PrimaryButton {};
// Its BorderColor is transparent at rest and takes the accent colour when hovered or pressed.
struct TextLinkButton {};
// Goes on the node that receives the press, together with CheckboxState and Interaction.
struct Checkbox {};
// The logical value; the colours and the mark are painted from it after each toggle.
struct CheckboxState {
    bool checked = false;
};
// The drawn square, which must be a direct child of the Checkbox node to be found.
struct CheckboxBox {};
// The text node of the mark, looked up among the direct children of the square.
struct CheckboxIcon {};

using engine::ui::Interaction;

void reset_scrollbar_dragging(engine::ResMut<AnyScrollbarDragging> dragging);
void handle_button_hover(engine::Query<const Interaction, engine::ui::BackgroundColor, engine::With<PrimaryButton>,
                                       engine::Changed<Interaction>>
                             buttons,
                         engine::Res<UiTheme> theme);
void handle_text_link_hover(engine::Query<const Interaction, engine::ui::BorderColor, engine::With<TextLinkButton>,
                                          engine::Changed<Interaction>>
                                links,
                            engine::Res<UiTheme> theme);
// The three queries follow the hierarchy box, square, mark; a child that does not match is passed
// over, and the state toggles even if no square is found.
void handle_checkbox_click(engine::Query<const Interaction, CheckboxState, const engine::Children,
                                         engine::With<Checkbox>, engine::Changed<Interaction>>
                               boxes,
                           engine::Query<engine::ui::BackgroundColor, engine::ui::BorderColor, const engine::Children,
                                         engine::With<CheckboxBox>>
                               squares,
                           engine::Query<engine::ui::Text, engine::With<CheckboxIcon>> marks,
                           engine::Res<UiTheme> theme);
// Needs CountdownTimer, Text and CountdownText on the same entity.
void update_countdown_timers(engine::TimeAlarm time,
                             engine::Query<CountdownTimer, engine::ui::Text, engine::With<CountdownText>> countdowns);

using InputPointerQuery = engine::Query<const Interaction, engine::With<UiInput>>;
using OtherButtonQuery = engine::Query<const Interaction, engine::With<engine::ui::Button>, engine::Without<UiInput>>;
using PlainButtonQuery = engine::Query<const Interaction, engine::With<engine::ui::Button>, engine::Without<UiInput>,
                                       engine::Without<ScrollbarThumb>>;
using ThumbQuery = engine::Query<const Interaction, engine::With<ScrollbarThumb>>;
using WindowQuery =
    engine::Query<engine::Entity, engine::Optional<const engine::CursorIcon>, engine::With<engine::Window>>;

void handle_input_cursor(engine::Commands commands, InputPointerQuery inputs, OtherButtonQuery buttons,
                         WindowQuery windows);
void handle_button_cursor(engine::Commands commands, PlainButtonQuery buttons, InputPointerQuery inputs,
                          ThumbQuery thumbs, engine::Res<AnyScrollbarDragging> dragging, WindowQuery windows);

}  // namespace tovik::ui
