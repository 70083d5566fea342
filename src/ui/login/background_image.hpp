#pragma once
// The selected game's background picture: what the background worker delivers (the cached copy,
// then a newer download) is decoded and shown in every background container.
#include "engine/app/system.hpp"
#include "engine/app/thread_posts.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/assets.hpp"
#include "ui/login/resources.hpp"

namespace tovik::ui::login {

// Drains the worker's channel without waiting. Only the last picture of a frame is decoded; one
// that does not decode leaves the shown picture as it is. A closed channel drops the receiver. The
// worker's sends and its end are posts, which wake it; between them it sleeps.
void poll_background_image(engine::ThreadPosts, engine::ResMut<BackgroundImageLoader> loader,
                           engine::ResMut<engine::ui::Images> images,
                           engine::Commands commands,
                           engine::Query<engine::Entity, engine::With<BackgroundImageContainer>> containers);

}  // namespace tovik::ui::login
