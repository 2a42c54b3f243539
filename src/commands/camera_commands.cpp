/*
 * Wires the Camera menu into a CommandList. The three speed items each set the camera's speed
 * factor and move the one check mark to themselves. The three switches flip a camera flag and
 * mirror it as a check mark. The two position items choose preset 1 or 5, using the terrain
 * fetched at click time. Every check mark is first set from the camera's state when binding.
 */
#include "commands/camera_commands.h"

#include "camera/camera.h"
#include "camera/camera_presets.h"
#include "commands/command_ids.h"
#include "commands/commands.h"

namespace {

constexpr struct {
    int id;
    float factor;
} kSpeeds[] = {{cmd::CameraFast, 1.5f}, {cmd::CameraNormal, 1.0f}, {cmd::CameraSlow, 0.5f}};

// Compares factors exactly, so a speedFactor such as 0.75 leaves all three items unchecked.
void checkSpeed(CommandList& commands, float factor)
{
    for (const auto& speed : kSpeeds)
        commands.setChecked(speed.id, speed.factor == factor);
}

} // namespace

void BindCameraCommands(CommandList& commands, Camera& camera, CameraPresets& presets,
                        CameraTerrainSource currentTerrain)
{
    for (const auto& speed : kSpeeds) {
        // commands and camera are captured by reference, so both must outlive these bindings.
        commands.bind(speed.id, [&commands, &camera, factor = speed.factor](int) {
            camera.speedFactor = factor;
            checkSpeed(commands, factor);
        });
    }
    checkSpeed(commands, camera.speedFactor);

    // Builds a handler tied to one flag by reference; it uses the id it is run with to set that
    // item's check mark.
    auto toggle = [&commands](bool& flag) {
        return [&commands, &flag](int id) {
            flag = !flag;
            commands.setChecked(id, flag);
        };
    };
    commands.bind(cmd::StickToGround, toggle(camera.stickToGround));
    commands.bind(cmd::WasdKeys, toggle(camera.wasdMode));
    commands.bind(cmd::ReverseMouse, toggle(camera.reverseMouse));
    commands.setChecked(cmd::StickToGround, camera.stickToGround);
    commands.setChecked(cmd::WasdKeys, camera.wasdMode);
    commands.setChecked(cmd::ReverseMouse, camera.reverseMouse);

    // currentTerrain is called on each click, so the preset gets the map that is open at that
    // moment.
    commands.bind(cmd::HomePosition,
                  [&camera, &presets, currentTerrain](int) { presets.Choose(1, camera, currentTerrain()); });
    commands.bind(cmd::OverheadPosition,
                  [&camera, &presets, currentTerrain](int) { presets.Choose(5, camera, currentTerrain()); });
}
