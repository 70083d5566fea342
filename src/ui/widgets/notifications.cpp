/*
 * Turns queued notification entries into toasts on screen and takes each one down when its time
 * runs out. process_notification_queue despawns the toasts showing, drains the queue and spawns a
 * window-wide layer, holding a centred box with the text, for each entry. The timer sits on that
 * layer's entity, where update_notification_timers ticks it and despawns the entity once it
 * finishes.
 */
#include "ui/widgets/notifications.hpp"

#include "ui/widgets/overlay.hpp"

namespace tovik::ui {

namespace eui = engine::ui;

// The border follows the theme while the backgrounds are fixed tints at 95% opacity. The default
// label shares the Info case, so a value outside the enum still gets colours.
ToastColors toast_colors(NotificationType kind, const UiTheme& theme) {
    switch (kind) {
        case NotificationType::Success: return {{0.15f, 0.35f, 0.20f, 0.95f}, theme.success};
        case NotificationType::Error: return {{0.35f, 0.15f, 0.15f, 0.95f}, theme.error};
        case NotificationType::Info:
        default: return {{0.15f, 0.25f, 0.35f, 0.95f}, theme.accent};
    }
}

void process_notification_queue(engine::Commands commands, engine::Res<UiTheme> theme,
                                engine::ResMut<NotificationQueue> queue,
                                engine::Query<engine::Entity, engine::With<Notification>> showing) {
    // Reading through get() leaves the queue unmarked; a write through -> would count as a change
    // and run the system again.
    if (queue.get().entries.empty()) return;
    for (engine::Entity e : showing) commands.entity(e).despawn();
    std::vector<NotificationEntry> entries = std::move(queue->entries);
    // A moved-from vector has no guaranteed content, so the clear makes sure that no entry is
    // shown twice.
    queue->entries.clear();
    for (NotificationEntry& entry : entries) {
        // The toast's layer covers the window like a dialog's, without the dimming.
        eui::Node root{overlay_root_style(eui::ZIndex{})};

        eui::Node box;
        box.style.min_width = eui::px(300);
        box.style.max_width = eui::px(500);
        box.style.padding = eui::Edges{32, 32, 20, 20};
        box.style.border = eui::Edges::all(2);
        box.style.justify_content = eui::JustifyContent::Center;
        box.style.align_items = eui::AlignItems::Center;
        const ToastColors colors = toast_colors(entry.kind, *theme);

        eui::Text text(std::move(entry.message), theme->font_regular, theme->font_size_md, theme->text);
        text.paragraph.justify = eui::JustifyText::Center;
        text.paragraph.linebreak = eui::LineBreak::WordBoundary;

        const engine::Timer timer =
            engine::Timer::from_seconds(static_cast<double>(entry.duration), engine::TimerMode::Once);
        commands.spawn(std::move(root), Notification{}, NotificationTimer{timer}, entry.kind)
            .with_children([&](engine::ChildBuilder& b) {
                b.spawn(std::move(box), eui::BackgroundColor{colors.background}, eui::BorderColor{colors.border},
                        eui::BorderRadius::all(12))
                    .with_children([&](engine::ChildBuilder& t) { t.spawn(eui::Node{}, std::move(text)); });
            });
    }
}

void update_notification_timers(engine::Commands commands, engine::TimeAlarm time,
                                engine::Query<engine::Entity, NotificationTimer, engine::With<Notification>> toasts) {
    for (auto [entity, timer] : toasts) {
        // A toast that appeared since the last run counts from its own frame, not from that run.
        timer->timer.tick(timer.is_added() ? time->delta() : time.since_last_run());
        // The system runs only when its inputs change, so an unfinished toast has to book its own
        // wake-up: a 3 s toast ticked by 1 s asks for one in 2 s.
        if (timer.get().timer.finished())
            commands.entity(entity).despawn();
        else
            time.wake_after(timer.get().timer.remaining());
    }
}

}  // namespace tovik::ui
