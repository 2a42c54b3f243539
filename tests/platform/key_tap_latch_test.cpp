// A key pressed and released between two frames is seen down for a frame.
#include "platform/key_tap_latch.h"

#include <gtest/gtest.h>

namespace {

SDL_Event key(Uint32 type, SDL_Scancode scancode)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = scancode;
    return event;
}

// Hands the held events on as the main window does; returns the types that
// passed.
std::vector<Uint32> nextFrame(KeyTapLatch& latch)
{
    std::vector<Uint32> passed;
    for (const SDL_Event& event : latch.frameDone())
        if (!latch.holdBack(event)) passed.push_back(event.type);
    return passed;
}

TEST(KeyTapLatch, AReleaseInThePressFrameWaitsForTheNextFrame)
{
    KeyTapLatch latch;
    EXPECT_FALSE(latch.holdBack(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN)));
    EXPECT_TRUE(latch.holdBack(key(SDL_KEYUP, SDL_SCANCODE_RETURN)));
    // Later keys and text wait behind it; other events pass as they come.
    EXPECT_TRUE(latch.holdBack(key(SDL_KEYDOWN, SDL_SCANCODE_A)));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    EXPECT_TRUE(latch.holdBack(text));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(latch.holdBack(motion));

    EXPECT_EQ(nextFrame(latch), (std::vector<Uint32>{SDL_KEYUP, SDL_KEYDOWN, SDL_TEXTINPUT}));
    // A key held over a frame is released at once.
    EXPECT_TRUE(nextFrame(latch).empty());
    EXPECT_FALSE(latch.holdBack(key(SDL_KEYUP, SDL_SCANCODE_A)));
}

TEST(KeyTapLatch, EveryTapOfAQuickSeriesGetsItsOwnFrames)
{
    KeyTapLatch latch;
    EXPECT_FALSE(latch.holdBack(key(SDL_KEYDOWN, SDL_SCANCODE_DOWN)));
    EXPECT_TRUE(latch.holdBack(key(SDL_KEYUP, SDL_SCANCODE_DOWN)));
    EXPECT_TRUE(latch.holdBack(key(SDL_KEYDOWN, SDL_SCANCODE_DOWN)));
    EXPECT_TRUE(latch.holdBack(key(SDL_KEYUP, SDL_SCANCODE_DOWN)));
    EXPECT_EQ(nextFrame(latch), std::vector<Uint32>{SDL_KEYUP});
    EXPECT_EQ(nextFrame(latch), std::vector<Uint32>{SDL_KEYDOWN});
    EXPECT_EQ(nextFrame(latch), std::vector<Uint32>{SDL_KEYUP});
    EXPECT_TRUE(nextFrame(latch).empty());
}

// Ctrl was down over the last frame; S goes down and Ctrl up before the
// next one (the order a quick Ctrl+S reaches a sleeping loop in): that frame
// still sees Ctrl held with S pressed.
TEST(KeyTapLatch, AChordFasterThanAFrameIsSeenWhole)
{
    KeyTapLatch latch;
    EXPECT_FALSE(latch.holdBack(key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL)));
    EXPECT_TRUE(nextFrame(latch).empty());
    EXPECT_FALSE(latch.holdBack(key(SDL_KEYDOWN, SDL_SCANCODE_S)));
    EXPECT_TRUE(latch.holdBack(key(SDL_KEYUP, SDL_SCANCODE_LCTRL)));
    EXPECT_TRUE(latch.holdBack(key(SDL_KEYUP, SDL_SCANCODE_S)));
    EXPECT_EQ(nextFrame(latch), (std::vector<Uint32>{SDL_KEYUP, SDL_KEYUP}));
    EXPECT_TRUE(nextFrame(latch).empty());
    // Without a press since the last frame, a release passes at once.
    EXPECT_FALSE(latch.holdBack(key(SDL_KEYUP, SDL_SCANCODE_A)));
}

TEST(KeyTapLatch, TheClicksOfADoubleClickAreFramesApart)
{
    KeyTapLatch latch;
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    SDL_Event release = press;
    release.type = SDL_MOUSEBUTTONUP;
    EXPECT_FALSE(latch.holdBack(press));
    EXPECT_TRUE(latch.holdBack(release));
    EXPECT_TRUE(latch.holdBack(press));
    EXPECT_TRUE(latch.holdBack(release));
    EXPECT_EQ(nextFrame(latch), std::vector<Uint32>{SDL_MOUSEBUTTONUP});
    EXPECT_EQ(nextFrame(latch), std::vector<Uint32>{SDL_MOUSEBUTTONDOWN});
    EXPECT_EQ(nextFrame(latch), std::vector<Uint32>{SDL_MOUSEBUTTONUP});
}

} // namespace
