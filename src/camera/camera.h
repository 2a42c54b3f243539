// Camera: the editor's one fly-through camera, as headless logic.
//
// Every frame Update turns the input state (keys, mouse movement, buttons,
// wheel) and the frame time into smoothed linear and angular velocities,
// moves and turns, keeps the eye above the ground and near the map, and
// refreshes the plain data everyone else reads: viewRotation (world to
// eye, what GL loads as the model-view matrix), worldRotation (its inverse:
// right, up and backward axes and the eye), viewDirection, the projection
// matrix and the frustum. Speed grows with the distance to focusPoint, the
// terrain point under the cursor, so the same keys serve a close-up and a
// flight across the map. With Alt the mouse orbits around, pans across and
// dollies towards that point.
//
// Nothing here touches GL: render/scene/camera_gl.h loads the matrices.
//
// Contract: the frame calls Update once (it ends with Refresh), then loads
// the matrices. Whoever changes viewRotation or the frustum fields by hand
// calls Refresh before reading the derived data. SetProjection runs
// whenever the view's size or the clipping distances change.
#pragma once

#include <cstdint>

#include "camera/frustum.h"
#include "camera/matrix4.h"
#include "shared/vec3.h"

struct InputState;
class Heightfield;

// What the camera needs of the open map. size 0 means no map is open: the
// camera flies freely, with no ground and no leash.
struct CameraTerrain {
    int size = 0;      // vertices per side, N
    int maxHeight = 0; // highest terrain height, a whole number
    float fogFar = 4000.0f;
    // The true terrain height at world (x, z); called for points on the map.
    float (*heightAt)(const void* context, float x, float z) = nullptr;
    const void* context = nullptr;

    float height(float x, float z) const { return heightAt ? heightAt(context, x, z) : 0.0f; }
};

// The open map's heightfield as the camera sees it (size 0 for none).
CameraTerrain TerrainForCamera(const Heightfield* field, float fogFar);

class Camera {
public:
    static constexpr int kPresetCount = 5; // 1 is the home position, 5 the overhead one
    // Frames longer than this move the camera as if they took this long:
    // a slow machine can still fly somewhere cheaper to draw.
    static constexpr float kMaxFrameTime = 0.25f;

    Camera();

    // Movement keys outside WASD mode, as virtual-key codes.
    uint8_t keyForward = 'E';
    uint8_t keyBack = 'D';
    uint8_t keyLeft = 'S';
    uint8_t keyRight = 'F';
    uint8_t keyUp = 'A';
    uint8_t keyDown = 'Z';

    Vec3 position = {0.0f, 0.0f, 0.0f};        // the eye: x column, y height, z row
    Vec3 velocity = {0.0f, 0.0f, 0.0f};        // camera terms: x right, y up, z forward
    Vec3 angularVelocity = {0.0f, 0.0f, 0.0f}; // degrees: x pitch, y yaw, z roll
    Vec3 viewDirection = {0.0f, 0.0f, -1.0f};  // unit, refreshed by Refresh
    Mat4 projectionMatrix;                     // taken by SetProjection
    Mat4 viewRotation;                         // world to eye
    Mat4 worldRotation;                        // eye to world
    Mat4 appliedView;                          // viewRotation and worldRotation as the
    Mat4 appliedWorld;                         //   last Refresh saw them
    Mat4 levelRotation;                        // worldRotation with the pitch undone
    float pitchDegrees = 0.0f;                 // of viewDirection above the horizon
    Frustum frustum;
    Vec3 focusPoint = {0.0f, 0.0f, 0.0f};  // terrain point under the cursor
    Vec3 orbitCentre = {0.0f, 0.0f, 0.0f}; // focusPoint when the orbit began
    float zoomVelocity = 0.0f;
    float speedFactor = 1.0f; // "Slow" 0.5, "Normal" 1, "Fast" 1.5
    float smoothedSpeed = 1.0f;
    bool wasdMode = false;
    bool reverseMouse = false;
    bool stickToGround = false;

    // One frame of movement, then Refresh. frameTime is the frame's length
    // in seconds (0 for a stalled frame); values beyond kMaxFrameTime count
    // as kMaxFrameTime.
    void Update(const InputState& input, float frameTime, const CameraTerrain& terrain);

    // Whether the next Update would still move or turn the camera visibly
    // with no input at all: the smoothing eases every velocity towards zero
    // over many frames, and the view is at rest only once what is left of
    // them is far below a pixel.
    bool IsSettling() const;

    // Derives worldRotation, viewDirection, the pitch, levelRotation and
    // the frustum from viewRotation: everything Apply does but loading GL.
    void Refresh();

    // Stores the view size in the frustum and computes the projection
    // (gluPerspective's matrix). Sizes below 1 become 1; a near distance that
    // is not a positive number becomes 0.1 and a far distance not beyond it
    // becomes near + 1, so the matrix is always finite.
    void SetProjection(int width, int height);

    // Turns to look from position at target with `up` as the up direction,
    // then Refresh. A target at the eye keeps the current heading; an up
    // parallel to the view falls back to the camera's own up.
    void LookAt(Vec3 target, Vec3 up);
    // position += distance * viewDirection, translation kept in step.
    void MoveForward(float distance);

    // Back and above the map centre, looking at it from the south-west.
    void HomePosition(const CameraTerrain& terrain);
    // High above the map centre looking straight down, north up.
    void OverheadPosition(const CameraTerrain& terrain);
    // Preset 1 is the home position, 2 to 4 look at the centre from the
    // other diagonals, 5 is the overhead position; others do nothing.
    void ViewPreset(int preset, const CameraTerrain& terrain);
    // The preset `step` places after `preset`, wrapping within 1..5.
    static int StepPreset(int preset, int step);

    // The pick segment under window pixel (sx, sy), as offsets from position.
    Vec3 NearPoint(float sx, float sy) const { return frustum.NearPoint(sx, sy); }
    Vec3 FarPoint(float sx, float sy) const { return frustum.FarPoint(sx, sy); }

private:
    void lookFromDiagonal(int dx, int dz, const CameraTerrain& terrain);
    void setTranslationFromPosition();
    void orthonormalize();

    bool m_orbitArmed = true; // the next Alt-left frame takes orbitCentre
};
