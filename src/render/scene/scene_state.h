// The fixed-function GL state of the scene: the state every frame starts
// from, fog, the light, the projection, and the pictures drawn over the
// whole view. The application decides when; these say how, so GL stays
// inside src/render. All of them need a current context.
#pragma once

class GlTexture;
struct LightAndFog;

// Depth test, culling, texturing, hints, line width, colour material,
// light 0's colours, blending function and fog colour and density, with
// the background of scene as the clear colour. Fog on or off as the scene
// says; its range is set apart (ApplyFogRange).
void SetupSceneGlState(const LightAndFog& scene);
void ApplyFogSwitch(bool enabled);
void ApplyFogRange(float start, float end);
// The state a frame's scene ends with: lighting off, textures and blending
// on, white; then light 0 placed along direction with its colours.
void ResetDrawingState();
void PlaceLight(const float direction[3], const float diffuse[4], const float ambient[4]);
// An identity model-view matrix.
void ResetModelView();

// Every frame begins here: colour, depth and stencil cleared, the modelview
// reset, polygons filled or drawn as lines.
void BeginFrame(bool wireframe);
void SetPolygonFill(bool wireframe);
void ClearView(const float colour[3]);
// Clears colour, depth and stencil with the current clear colour and
// leaves the matrices as they are (the camera's view stays in place).
void ClearFrame();
// texture stretched over the whole view (flip: upside down).
void DrawFullScreenTexture(GlTexture& texture, int width, int height, bool flip);
// picture centred over the view, its size the view's, blended; the GL
// state is restored afterwards and polygons drawn as wireframe says.
void DrawViewPicture(GlTexture& picture, int width, int height, bool wireframe);
