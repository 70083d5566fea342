#pragma once
// The process-wide count of posts made for the frame by other threads; see ThreadPosts
// (engine/app/thread_posts.hpp) for who counts and who reads it.
#include <atomic>
#include <cstdint>

namespace engine {

namespace detail {
// Only ever touched through std::atomic_ref: the schedule reads it in place among its watches.
alignas(64) inline std::uint64_t thread_posts_count = 0;
}  // namespace detail

// Counts a post made for the frame; call it once the posted value can be seen.
inline void note_thread_post() {
    std::atomic_ref<std::uint64_t>(detail::thread_posts_count).fetch_add(1, std::memory_order_release);
}
inline std::uint64_t thread_posts_so_far() {
    return std::atomic_ref<std::uint64_t>(detail::thread_posts_count).load(std::memory_order_acquire);
}

}  // namespace engine
