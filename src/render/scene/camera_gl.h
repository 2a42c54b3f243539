// The camera in GL: loading its matrices and drawing its view volume.
//
// The camera itself is headless (camera/camera.h); these are the only
// calls that hand its plain matrices to OpenGL.
#pragma once

class Camera;
struct Frustum;

// The viewport over the camera's view size and its projection matrix, as
// SetProjection computed them; leaves GL_MODELVIEW the current matrix.
void ApplyProjection(const Camera& camera);

// The camera's Apply: Refresh (inverse, view direction, level rotation,
// frustum), then the view matrix loaded as the model-view matrix.
void ApplyCamera(Camera& camera);

// The inspection view's picture of a saved view volume: translucent near
// rectangle (red), sides (green), top and bottom (blue). Restores the
// state the scene expects afterwards; fog follows fogEnabled.
void DrawFrustumVolume(const Frustum& frustum, bool fogEnabled);
