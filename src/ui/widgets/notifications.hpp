#pragma once
// Toasts: any system appends an entry to NotificationQueue; each frame with entries replaces the
// toasts on screen by one per entry, and each toast goes when its time is up.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/alarm.hpp"
#include "engine/app/system.hpp"
#include "engine/app/time.hpp"
#include "engine/app/timer.hpp"
#include "engine/ui/node.hpp"
#include "ui/theme.hpp"

namespace tovik::ui {

enum class NotificationType : std::uint8_t { Success = 0, Error = 1, Info = 2 };

struct NotificationEntry {
    std::string message;    // already translated
    float duration = 0.0f;  // seconds, finite and not negative
    NotificationType kind = NotificationType::Info;
};

struct NotificationQueue {
    std::vector<NotificationEntry> entries;
    void push(NotificationEntry entry) { entries.push_back(std::move(entry)); }
};

struct Notification {};
struct NotificationTimer {
    engine::Timer timer;
};

struct ToastColors {
    engine::ui::Color background;
    engine::ui::Color border;
};
ToastColors toast_colors(NotificationType kind, const UiTheme& theme);

void process_notification_queue(engine::Commands commands, engine::Res<UiTheme> theme,
                                engine::ResMut<NotificationQueue> queue,
                                engine::Query<engine::Entity, engine::With<Notification>> showing);
void update_notification_timers(engine::Commands commands, engine::TimeAlarm time,
                                engine::Query<engine::Entity, NotificationTimer, engine::With<Notification>> toasts);

}  // namespace tovik::ui
