#include "ui/widgets/plugin.hpp"

#include "ui/widgets/buttons.hpp"
#include "ui/widgets/input_systems.hpp"
#include "ui/widgets/notifications.hpp"
#include "ui/widgets/password_toggle.hpp"
#include "ui/widgets/text_input_nodes.hpp"

namespace tovik::ui {

void WidgetsPlugin::build(engine::App& app) {
    app.insert_resource_if_absent(CursorBlinkState{})
        .insert_resource_if_absent(NotificationQueue{})
        .insert_resource_if_absent(AnyScrollbarDragging{});

    // The groups only bundle the registration; order inside a schedule comes from the edges alone.
    // A system marked when_inputs_change() reads nothing but its parameters and does nothing when
    // they show nothing new; the clock reaches the marked ones through a TimeAlarm, which wakes them
    // only at the moments they ask for.
    app.add_systems(engine::PreUpdate, engine::system(reset_scrollbar_dragging).when_inputs_change());
    // The edge to update_password_eye_icon puts a command sync point between them: the frame that
    // makes the images shows them.
    app.add_systems(engine::Update, engine::system(handle_password_eye_click).when_inputs_change(),
                    engine::system(setup_password_eye_icons).when_inputs_change(),
                    engine::system(update_password_eye_icon)
                        .after(handle_password_eye_click)
                        .after(setup_password_eye_icons)
                        .when_inputs_change());
    // The edge from attach_input_history puts a command sync point before the undo, so a box
    // created earlier in the frame already has its history.
    app.add_systems(engine::Update, engine::system(attach_input_history).when_inputs_change(),
                    engine::system(handle_input_undo).after(attach_input_history).when_inputs_change(),
                    engine::system(track_input_history)
                        .after(handle_input_undo)
                        .after(handle_keyboard_input)
                        .after(apply_cursor_at_end)
                        .when_inputs_change());
    app.add_systems(engine::Update, engine::system(handle_input_focus).when_inputs_change(),
                    // The sync point here makes a press focus its box and place its caret in one frame.
                    engine::system(apply_cursor_at_end).after(handle_input_focus).when_inputs_change(),
                    engine::systems(handle_input_escape, handle_keyboard_input).when_inputs_change(),
                    engine::system(update_input_scroll).after(handle_keyboard_input).when_inputs_change(),
                    engine::system(update_input_display)
                        .after(update_input_scroll)
                        .after(handle_password_eye_click)
                        .when_inputs_change(),
                    engine::system(update_cursor_blink).when_inputs_change(),
                    engine::systems(reset_cursor_blink_on_input, handle_button_hover, handle_text_link_hover,
                                    handle_checkbox_click, process_notification_queue)
                        .when_inputs_change(),
                    engine::systems(update_notification_timers, update_countdown_timers).when_inputs_change());
    app.add_systems(engine::PostUpdate,
                    engine::systems(handle_button_cursor, handle_input_cursor).when_inputs_change());
}

}  // namespace tovik::ui
