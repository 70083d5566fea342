// The background picture from the worker's channel: the newest picture of a frame decoded and
// shown in every container, damaged pictures logged and skipped, the worker's end and its reports.
#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/image/image.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/node.hpp"
#include "networking/background.hpp"
#include "tests/ui/login/pixel_fixture.hpp"
#include "ui/login/background_image.hpp"
#include "ui/login/resources.hpp"

namespace tovik::ui::login {
namespace {

using engine::Entity;
using engine::log::Capture;
using engine::log::Level;
namespace background = networking::background;

// A picture of this size in one colour, as a PNG or JPEG file's bytes.
std::vector<std::uint8_t> encoded(int width, int height, bool jpeg) {
    // Four bytes per pixel and no padding between rows, as both writers below expect; a width or
    // height of zero would leave the buffer empty.
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {200, 80, 40, 255});
    std::vector<std::uint8_t> out;
    // The lambda captures nothing, because stb takes a plain function pointer; the vector travels
    // through ctx instead. It appends rather than assigns, since the JPEG writer hands over its
    // output in many small pieces.
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    // The JPEG writer takes a quality (90) and ignores the alpha byte, while the PNG writer takes
    // the row length in bytes, width * 4. JPEG is lossy, so a test should compare sizes or handles
    // of such a picture and not its exact colours.
    if (jpeg)
        stbi_write_jpg_to_func(sink, &out, width, height, 4, rgba.data(), 90);
    else
        stbi_write_png_to_func(sink, &out, width, height, 4, rgba.data(), width * 4);
    return out;
}
std::vector<std::uint8_t> png(int width, int height) { return encoded(width, height, false); }

// Left half red, right half blue.
std::vector<std::uint8_t> red_then_blue_png(int width, int height) {
    // The split is at width / 2 in whole numbers: for a width of 8, columns 0 to 3 are red and 4
    // to 7 blue. An odd width gives the extra column to blue.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x < width / 2 ? 255 : 0), 0,
                                     static_cast<std::uint8_t>(x < width / 2 ? 0 : 255), 255});
    std::vector<std::uint8_t> out;
    // Same collecting callback as in encoded(): ctx is the output vector, and each call adds its
    // bytes at the end.
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    stbi_write_png_to_func(sink, &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

// An app with nothing but the poll system, its resources and some empty containers, with the test
// playing the worker. Messages go in through send(), nothing happens until frame(), and the
// results are read from the loader or from the containers.
struct PictureApp {
    engine::App app;
    // The sending end of the channel. It is optional so that a test can destroy it while the app
    // lives on, which is how a worker's end looks to the loader.
    std::optional<engine::Sender<networking::BackgroundImageMessage>> worker;
    std::vector<Entity> containers;

    // The resources have to exist before start_worker() runs, because loader() dereferences the
    // resource without a check. The system is registered to run only when its inputs change, which
    // the quiet-frames test below relies on.
    explicit PictureApp(int container_count = 1) {
        app.init_resource<engine::ui::Images>();
        app.init_resource<BackgroundImageLoader>();
        app.add_systems(engine::Update, engine::system(poll_background_image).when_inputs_change());
        for (int i = 0; i < container_count; ++i)
            containers.push_back(app.world().spawn(engine::ui::Node{}, BackgroundImageContainer{}));
        start_worker();
    }
    // What starting the worker leaves in the loader: its receiver and the game it delivers for.
    void start_worker(std::optional<games::GameId> pending = games::GameId::ulmora()) {
        // Both ends are replaced together, so a second call, as in the no-pending-game test, drops
        // the channel made by the constructor and anything still queued in it.
        auto [tx, rx] = engine::channel<networking::BackgroundImageMessage>();
        worker.emplace(std::move(tx));
        loader().receiver.emplace(std::move(rx));
        loader().pending = pending;
    }
    // Must not be called after end_worker(), when the optional is empty. A failing ASSERT only
    // leaves this helper and not the calling test, so the test runs on with the failure recorded.
    void send(networking::BackgroundImageMessage m) { ASSERT_TRUE(worker->send(std::move(m))); }
    // Destroying the sender closes the channel, but what was sent before can still be read: a
    // picture, a report and the end can all be met in one frame.
    void end_worker() { worker.reset(); }
    void frame() { app.update(); }

    // Mutable access counts as a change of the resource, so even a mere look through this accessor
    // can make the poll run in the next frame.
    BackgroundImageLoader& loader() { return *app.world().resource_mut<BackgroundImageLoader>(); }
    // A look that marks nothing changed, for a test in which only the worker may wake the poll.
    const BackgroundImageLoader& seen() { return *app.world().resource<BackgroundImageLoader>(); }
    const engine::ui::Images& images() { return *app.world().resource<engine::ui::Images>(); }
    // Null as long as the container has no picture, which the tests use to tell "never shown" from
    // "shown".
    const engine::ui::UiImage* shown(Entity container) { return app.world().get<engine::ui::UiImage>(container); }
};

TEST(BackgroundImage, only_the_last_picture_of_a_frame_is_decoded_and_every_container_shows_it) {
    PictureApp a(2);
    // The two pictures differ in size, so the width alone tells which one was used: 2 would mean
    // the first, 64 means the last.
    a.send(background::ImageData{png(2, 1)});
    a.send(background::ImageData{png(64, 4)});  // a very wide one
    a.frame();
    ASSERT_TRUE(a.loader().current);
    // A reference into the loader and not a copy, so the test holds no handle of its own that
    // could keep this picture alive for the live count below. It must not be used once the next
    // picture has taken its place.
    const engine::ui::ImageHandle& current = *a.loader().current;
    EXPECT_EQ(current.width(), 64u);
    EXPECT_EQ(current.height(), 4u);
    EXPECT_EQ(a.images().live_count(), 1u) << "the first picture was never decoded";
    for (Entity c : a.containers) {
        const engine::ui::UiImage* image = a.shown(c);
        ASSERT_TRUE(image);
        // Plain and stretched over the container: no tint, no flip.
        EXPECT_EQ(*image, (engine::ui::UiImage{current, {1, 1, 1, 1}, false, engine::ui::ImageSampler::Nearest}));
    }

    // A newer picture replaces it everywhere and the old one is freed.
    a.send(background::ImageData{png(3, 3)});
    // After this frame the loader and both containers must all have let go of the 64 x 4 picture.
    // One forgotten handle would show as a live count of 2.
    a.frame();
    EXPECT_EQ(a.shown(a.containers[0])->image.width(), 3u);
    EXPECT_EQ(a.shown(a.containers[1])->image, *a.loader().current);
    EXPECT_EQ(a.images().live_count(), 1u);
}

TEST(BackgroundImage, png_and_jpeg_are_shown_and_a_damaged_picture_keeps_the_one_before) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool shown;
    };
    // Half of a real PNG: it still starts like a picture, so the refusal has to come from decoding
    // it and not from an unknown file type.
    std::vector<std::uint8_t> truncated = png(16, 16);
    truncated.resize(truncated.size() / 2);
    const std::vector<Case> cases{
        {"png", png(5, 4), true},
        {"jpeg", encoded(8, 6, true), true},
        {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}, false},
        {"truncated png", truncated, false},
        {"empty", {}, false},
    };
    // One app serves all the cases. Each case first puts a fresh 1 x 1 picture in place, so a case
    // does not depend on how the one before it ended.
    PictureApp a;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Something is shown before, so a refusal has something to keep.
        a.send(background::ImageData{png(1, 1)});
        a.frame();
        // A copy, because the loader's own handle may be replaced in the next frame and the old
        // value is needed for the comparison.
        const engine::ui::ImageHandle before = *a.loader().current;
        // Created after the 1 x 1 picture was loaded, so the success line of that picture cannot
        // satisfy the check meant for the case's own.
        Capture capture;
        a.send(background::ImageData{c.bytes});
        a.frame();
        if (c.shown) {
            EXPECT_NE(*a.loader().current, before);
            EXPECT_EQ(a.shown(a.containers[0])->image, *a.loader().current);
            EXPECT_TRUE(capture.contains(Level::info, "Background image loaded successfully"));
        } else {
            EXPECT_EQ(*a.loader().current, before);
            EXPECT_EQ(a.shown(a.containers[0])->image, before);
            // The same bytes are decoded once more to learn the decoder's own error text, so the
            // test does not have to spell it out. The ASSERT has to come before error() is read,
            // as there is no error to read on a success.
            auto refusal = engine::image::decode_image(c.bytes);
            ASSERT_FALSE(refusal.has_value());
            EXPECT_TRUE(capture.contains(Level::warning, "Failed to decode background image: " + refusal.error()))
                << "lines: " << capture.lines().size();
        }
    }
}

// Each block builds its own app, so no receiver, finished game or picture is carried over from one
// situation to the next.
TEST(BackgroundImage, the_workers_reports_and_its_end) {
    {
        SCOPED_TRACE("closed without a message");
        PictureApp a;
        Capture capture;
        a.end_worker();
        a.frame();
        // The loader gives up its receiver when the channel is closed. That alone is neither a
        // report nor a problem, hence no log line and no finished game.
        EXPECT_FALSE(a.loader().receiver);
        EXPECT_TRUE(capture.lines().empty());
        EXPECT_TRUE(a.loader().finished_games.empty());
        EXPECT_FALSE(a.shown(a.containers[0]));
    }
    {
        SCOPED_TRACE("a fresh picture, finished and closed in one frame");
        PictureApp a;
        a.send(background::ImageData{png(2, 2)});
        a.send(background::Checked{});
        a.end_worker();
        a.frame();
        EXPECT_TRUE(a.shown(a.containers[0]));
        EXPECT_FALSE(a.loader().receiver);
        // Checked carries no game, so the loader files the result under its pending game. That
        // also explains the block after this one, where the pending game is empty and nothing can
        // be filed.
        EXPECT_TRUE(a.loader().finished_games.contains(games::GameId::ulmora()));
        EXPECT_EQ(a.loader().pending, games::GameId::ulmora()) << "pending stays";
        a.frame();  // nothing left to read
        EXPECT_EQ(a.loader().finished_games.size(), 1u);
    }
    {
        SCOPED_TRACE("finished while no game is pending");
        PictureApp a;
        // Replaces the channel from the constructor by one whose loader has no pending game; the
        // message must then be sent through the new sender, which send() does by itself.
        a.start_worker(std::nullopt);
        a.send(background::Checked{});
        a.frame();
        EXPECT_TRUE(a.loader().finished_games.empty());
        EXPECT_TRUE(a.loader().receiver) << "the channel is still open";
    }
    {
        SCOPED_TRACE("not checked");
        PictureApp a;
        Capture capture;
        // The reason holds letters outside ASCII and must arrive in the log unaltered behind the
        // fixed prefix.
        a.send(background::NotChecked{"ulmora: servidor em manutenção"});
        a.end_worker();
        a.frame();
        EXPECT_TRUE(capture.contains(Level::warning, "Background image not checked: ulmora: servidor em manutenção"));
        EXPECT_TRUE(a.loader().finished_games.empty()) << "a failed comparison is not a finished one";
        EXPECT_FALSE(a.loader().receiver);
    }
}

// The poll sleeps between the worker's posts: what the worker's thread hands over after frames in
// which nothing moved (a picture, a newer one, its end) is each seen in the next frame.
TEST(BackgroundImage, what_the_worker_hands_over_after_quiet_frames_is_taken_in_the_next_frame) {
    PictureApp a;
    // The thread is joined before the helper returns, so the message is surely in the channel when
    // the next frame begins. The test needs no waiting loop, and the app is never used by two
    // threads at once.
    const auto from_the_worker = [&a](auto work) { std::thread([&a, &work] { work(*a.worker); }).join(); };
    const auto quiet_frames = [&a] {
        for (int i = 0; i < 3; ++i) a.frame();
    };
    // Setting up the app and its channel changed the loader, which by itself would wake the poll.
    // These frames use that up, so that only the worker's message can be the reason for the next
    // run.
    quiet_frames();
    from_the_worker([](auto& tx) { (void)tx.send(background::ImageData{png(2, 2)}); });
    a.frame();
    ASSERT_TRUE(a.seen().current);
    EXPECT_EQ(a.seen().current->width(), 2u);
    ASSERT_TRUE(a.shown(a.containers[0]));

    quiet_frames();
    // Two messages in one go: a single frame has to take both the newer picture and the report
    // behind it, not one message per frame.
    from_the_worker([](auto& tx) {
        (void)tx.send(background::ImageData{png(7, 3)});
        (void)tx.send(background::Checked{});
    });
    a.frame();
    EXPECT_EQ(a.seen().current->width(), 7u);
    EXPECT_EQ(a.shown(a.containers[0])->image, *a.seen().current);
    EXPECT_TRUE(a.seen().finished_games.contains(games::GameId::ulmora()));

    quiet_frames();
    // No message is sent here. Dropping the sender from the other thread must wake the poll as
    // well, or the receiver would stay in the loader.
    std::thread([&a] { a.end_worker(); }).join();
    a.frame();
    EXPECT_FALSE(a.seen().receiver) << "the worker's end was not seen";
}

// A folder of its own for one test, removed afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // The clock count in the name keeps runs apart, so one run does not find the cached
        // picture of another.
        path = std::filesystem::temp_directory_path() /
               ("tovik-bg-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(path / "cache");
    }
    ~TempDir() {
        // The overload with an error code is used because a destructor must not throw: a folder
        // that cannot be removed is left behind without ending the test program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

TEST(BackgroundImage, the_worker_on_a_cached_picture_shows_it_and_ends) {
    TempDir dir;
    const auto cache = dir.path / "cache" / "ulmora-background.img";
    const std::vector<std::uint8_t> bytes = png(6, 3);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the worker's thread opens the file. Binary mode keeps the picture's bytes from being altered
    // as line ends on Windows.
    std::ofstream(cache, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    PictureApp a;
    // This channel takes the place of the one in PictureApp, since the real worker function must
    // own the sender. The pending game set by the constructor stays, so the empty finished_games
    // below does not come from a missing game.
    auto [tx, rx] = engine::channel<networking::BackgroundImageMessage>();
    a.loader().receiver.emplace(std::move(rx));
    // The test's own sender belongs to the channel just replaced and plays no part any more.
    a.end_worker();
    // No server: the cached copy only, then the channel closes.
    std::thread worker(networking::background_image_thread,
                       networking::BackgroundImageJob{std::move(tx), cache, "ulmora", std::nullopt, 0, true, {}});
    // Once the thread is joined, the job and the sender in it are gone. The picture and the
    // closing are then both waiting, and one frame is enough to see them.
    worker.join();
    a.frame();
    ASSERT_TRUE(a.loader().current);
    EXPECT_EQ(a.loader().current->width(), 6u);
    EXPECT_EQ(a.shown(a.containers[0])->image, *a.loader().current);
    EXPECT_FALSE(a.loader().receiver);
    EXPECT_TRUE(a.loader().finished_games.empty()) << "nothing was compared";
}

// Adds nothing to PixelTest; it only gives the test below a suite name of its own.
class BackgroundPicturePixels : public testing::PixelTest {};

TEST_F(BackgroundPicturePixels, a_wide_picture_fills_its_container_without_bars) {
    // Named, not bound: a lambda may not capture a structured binding before C++20's fix (clang 14).
    auto ends = engine::channel<networking::BackgroundImageMessage>();
    auto& tx = ends.first;
    auto& rx = ends.second;
    // The callback moves the receiver out of the pair through a reference, so it can serve one
    // window only. No pending game is set, as only the drawing matters here.
    open_window([&](engine::App& app) {
        BackgroundImageLoader loader;
        loader.receiver.emplace(std::move(rx));
        app.insert_resource(std::move(loader));
        app.add_systems(engine::Update, engine::system(poll_background_image).when_inputs_change());
    });
    // With 8 x 2 source pixels stretched over 600 x 300, each source pixel covers 75 x 150, and
    // the change from red to blue falls at x = 300.
    engine::ui::Style style;
    style.width = engine::ui::px(600);
    style.height = engine::ui::px(300);
    const Entity container = app.world().spawn(engine::ui::Node{style}, BackgroundImageContainer{},
                                               engine::ui::BackgroundColor{{0.05f, 0.05f, 0.08f, 1}});
    // Four times as wide as tall, in a box twice as wide as tall.
    tx.send(background::ImageData{red_then_blue_png(8, 2)});
    settle();
    const engine::RgbaImage& img = draw("background_stretched");
    const auto& c = box(container);
    // The sample points below are in the container's own size, so they mean nothing if the layout
    // gave it another width.
    ASSERT_EQ(c.logical_size().x, 600);
    // A picture that kept its 4:1 shape at this width would be 150 high, with bars above 75 and
    // below 225. The rows 3 and 296 would land in those bars; the columns 295 and 305 sit closely
    // on either side of the colour change.
    for (float y : {3.0f, 150.0f, 296.0f}) {
        EXPECT_RGB(img, 5, y, 255, 0, 0);
        EXPECT_RGB(img, 295, y, 255, 0, 0);
        EXPECT_RGB(img, 305, y, 0, 0, 255);
        EXPECT_RGB(img, 595, y, 0, 0, 255);
    }
    EXPECT_RGB(img, 605, 150, 0, 0, 0);  // the window's clear colour beside it
}

}  // namespace
}  // namespace tovik::ui::login
