#pragma once
// The process-wide count of posts made for the frame by other threads; see ThreadPosts
// (engine/app/thread_posts.hpp) for who counts and who reads it.
#include <atomic>
#include <cstdint>

namespace engine {

namespace detail {
// On a line of its own: the frame reads it on every gate check, other threads write it rarely.
alignas(64) inline std::atomic<std::uint64_t> thread_posts_count{0};
}  // namespace detail

// Counts a post made for the frame; call it once the posted value can be seen.
inline void note_thread_post() { detail::thread_posts_count.fetch_add(1, std::memory_order_release); }
inline std::uint64_t thread_posts_so_far() { return detail::thread_posts_count.load(std::memory_order_acquire); }

}  // namespace engine
