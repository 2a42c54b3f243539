// The camera in the editor's frame: home on a new map, keys moved by the
// frame time, the pick and focus under the cursor, the Camera menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../render/gl_context_fixture.h"
#include "app/editor_app.h"
#include "camera/camera.h"
#include "camera/cursor_pick.h"
#include "commands/command_ids.h"
#include "commands/commands.h"
#include "map/map_document.h"
#include "platform/frame_timer.h"
#include "shared/input_state.h"
#include "shared/program_folder.h"
#include "shared/services.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"

namespace fs = std::filesystem;

namespace {

class CameraFrame : public GlContextTest {
protected:
    void SetUp() override
    {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        m_folder = fs::temp_directory_path() / ("glebora_camera_frame_" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        m_previousFolder = ProgramFolder().c_str();
        SetProgramFolder((m_folder.string() + "/").c_str());
        Input() = InputState{};
        Commands().clear();
    }
    void TearDown() override
    {
        Commands().clear();
        Input() = InputState{};
        if (!m_previousFolder.empty()) SetProgramFolder(m_previousFolder.c_str());
        fs::remove_all(m_folder);
    }

    // A frame of `seconds` as the loop runs it: tick, update, end of frame.
    void frame(EditorApp& app, double seconds)
    {
        m_clock += static_cast<uint64_t>(seconds * 1000.0 + 0.5);
        Timer().Tick(m_clock);
        app.update();
        Input().endFrame();
    }

    fs::path m_folder;
    std::string m_previousFolder;
    uint64_t m_clock = 1000;
};

} // namespace

TEST_F(CameraFrame, NewMapStartsHomeThenKeysPicksAndMenuMoveTheCamera)
{
    Services services;
    ServicesScope servicesInUse(services);
    EditorApp app(services);
    app.createToolController();
    app.bindCommands();
    app.reshape(640, 480);
    Camera& camera = app.camera();
    EXPECT_FALSE(Commands().isEnabled(cmd::HomePosition)); // no map yet

    auto document = app.makeDocument();
    NewMapParameters params;
    params.size = 257;
    ASSERT_TRUE(document->NewMap(params));
    app.replaceDocument(std::move(document));
    EXPECT_TRUE(Commands().isEnabled(cmd::OverheadPosition));
    const Heightfield& field = app.document()->heightfield();

    // Home at once, 371.2 back from (127, 9.15, 129) on a flat 16.25 map.
    EXPECT_NEAR(camera.position.x, -127.791f, 1e-2f);
    EXPECT_NEAR(camera.position.z, 383.791f, 1e-2f);

    Timer().setFrequency(1000);
    Timer().Reset(m_clock);
    InputState& input = Input();
    input.mouseX = 320;
    input.mouseY = 240;
    input.mouseInView = true;
    frame(app, 0.1);
    // The cursor at the view centre picks the ground there and, with no
    // button held, the camera's focus follows it.
    CursorPick expected = PickUnderCursor(field, camera, 320, 240);
    ASSERT_TRUE(expected.surfaceHit);
    EXPECT_EQ(camera.focusPoint, expected.point);
    EXPECT_TRUE(app.cursorOverTerrain());
    EXPECT_FLOAT_EQ(app.cursorPoint()[0], expected.point.x);
    EXPECT_NEAR(expected.point.y, 16.25f, 1e-3f);

    // A 0.1 s frame with E held moves 12 units along the heading (speed
    // factor 1, p = 1), plus nothing else: the focus is far away so the
    // distance speed only changes the mouse rates.
    Vec3 before = camera.position;
    Vec3 heading = Normalize(Vec3{camera.viewDirection.x, 0.0f, camera.viewDirection.z});
    input.pressKey('E');
    frame(app, 0.1);
    input.releaseKey('E');
    Vec3 moved = camera.position - before;
    EXPECT_NEAR(Dot(moved, heading), 12.0f, 1e-3f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-4f);

    // A stalled machine at 2 frames per second still flies, 0.25 s a frame.
    before = camera.position;
    input.pressKey('E');
    frame(app, 0.5);
    input.releaseKey('E');
    EXPECT_NEAR(Length(camera.position - before), 80.0f * 0.25f * 1.5f, 0.5f);

    // The Camera menu.
    ASSERT_TRUE(Commands().run(cmd::OverheadPosition));
    EXPECT_NEAR(camera.position.x, 128.0f, 1e-3f);
    EXPECT_NEAR(camera.position.z, 128.0f, 1e-3f);
    EXPECT_NEAR(camera.viewDirection.y, -1.0f, 1e-6f);
    ASSERT_TRUE(Commands().run(cmd::HomePosition));
    EXPECT_NEAR(camera.position.x, -127.791f, 1e-2f);
    ASSERT_TRUE(Commands().run(cmd::CameraFast));
    EXPECT_FLOAT_EQ(camera.speedFactor, 1.5f);
    EXPECT_TRUE(Commands().isChecked(cmd::CameraFast));
    EXPECT_FALSE(Commands().isChecked(cmd::CameraNormal));
    ASSERT_TRUE(Commands().run(cmd::CameraSlow));
    EXPECT_FLOAT_EQ(camera.speedFactor, 0.5f);
    EXPECT_FALSE(Commands().isChecked(cmd::CameraFast));
    EXPECT_TRUE(Commands().isChecked(cmd::CameraSlow));
    for (int id : {cmd::StickToGround, cmd::WasdKeys, cmd::ReverseMouse}) {
        ASSERT_TRUE(Commands().run(id));
        EXPECT_TRUE(Commands().isChecked(id)) << id;
    }
    EXPECT_TRUE(camera.stickToGround && camera.wasdMode && camera.reverseMouse);
    ASSERT_TRUE(Commands().run(cmd::WasdKeys));
    EXPECT_FALSE(camera.wasdMode);
    EXPECT_FALSE(Commands().isChecked(cmd::WasdKeys));

    // Holding Home keeps the camera at the home position.
    camera.position = {50, 60, 50};
    input.pressKey(vk::Home);
    frame(app, 0.1);
    input.releaseKey(vk::Home);
    EXPECT_NEAR(camera.position.x, -127.791f, 1e-2f);

    app.destroyDocument();
    EXPECT_FALSE(Commands().isEnabled(cmd::OverheadPosition));
}

// The loop sleeps while nothing changes. A key pressed after a sleep moves
// the camera exactly as far in its first frame as after an ordinary frame:
// the sleep is no frame time (a 0.15 s sleep would otherwise count fully
// and throw the view 18 units at once). And the application reports what
// keeps the loop drawing: motion until the smoothing has settled, a held
// button, a pending request.
TEST_F(CameraFrame, FirstFrameAfterASleepMovesLikeAnyOtherAndTheViewComesToRest)
{
    Services services;
    ServicesScope servicesInUse(services);
    EditorApp app(services);
    app.createToolController();
    app.bindCommands();
    app.reshape(640, 480);
    auto document = app.makeDocument();
    NewMapParameters params;
    params.size = 257;
    ASSERT_TRUE(document->NewMap(params));
    app.replaceDocument(std::move(document));
    Camera& camera = app.camera();

    Timer().setFrequency(1000);
    Timer().Reset(m_clock);
    InputState& input = Input();
    input.mouseX = 320;
    input.mouseY = 240;
    input.mouseInView = true;
    for (int i = 0; i < 40; ++i)
        frame(app, 0.02);
    EXPECT_FALSE(app.sceneMoving());
    EXPECT_FALSE(app.toolRunning());
    EXPECT_FALSE(app.workQueued());
    EXPECT_LT(app.secondsToTimer(), 0.0); // no splash, no panel timers

    // The first E frame after `sleepMs` without frames (0: an ordinary
    // 20 ms frame), then the frames until the view is at rest again.
    const auto firstStep = [&](int sleepMs) {
        for (int i = 0; i < 3; ++i)
            frame(app, 0.02);
        double frameSeconds = 0.02;
        if (sleepMs > 0) {
            m_clock += static_cast<uint64_t>(sleepMs);
            Timer().ResumeAfterWait(m_clock);
            frameSeconds = 0.0; // the event's frame starts as the sleep ends
        }
        const Vec3 before = camera.position;
        input.pressKey('E');
        frame(app, frameSeconds);
        input.releaseKey('E');
        const float step = Length(camera.position - before);
        int frames = 0;
        while (app.sceneMoving() && frames < 200) {
            frame(app, 0.02);
            ++frames;
        }
        EXPECT_FALSE(app.sceneMoving());
        EXPECT_LT(frames, 60); // at rest a second after the key, at most
        return step;
    };
    // After an ordinary 20 ms frame: p = 0.272, 0.408 x 80 x 0.02 units.
    const float ordinary = firstStep(0);
    EXPECT_NEAR(ordinary, 0.408f * 80.0f * 0.02f, 1e-3f);
    for (int sleepMs : {150, 5000, 60000})
        EXPECT_NEAR(firstStep(sleepMs), ordinary, 1e-3f) << "after " << sleepMs << " ms asleep";

    // A button held keeps the loop drawing (strokes, drags); so does a
    // request waiting for the map frame, until that frame runs.
    input.pressButton(MouseLeft, false);
    EXPECT_TRUE(app.toolRunning());
    input.releaseButton(MouseLeft);
    frame(app, 0.02);
    EXPECT_FALSE(app.toolRunning());
    app.cameraPresets().nextRequested = true;
    EXPECT_TRUE(app.workQueued());
    frame(app, 0.02);
    EXPECT_FALSE(app.workQueued());
}
