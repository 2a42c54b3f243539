/*
 * Checks that Camera::SetProjection builds, without GL, exactly the matrix gluPerspective produces
 * for the same field of view, aspect and clip distances. It also checks that ApplyProjection and
 * ApplyCamera load the camera's matrices into GL. The comparisons use exact equality, not a
 * tolerance.
 */
#include "render/scene/camera_gl.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "camera/camera.h"
#include "gl_context_fixture.h"

// The projection is computed without GL; it must be the very matrix the
// driver builds for gluPerspective, or picks and drawing part ways.
TEST_F(GlContextTest, ProjectionEqualsGluPerspectiveAndApplyLoadsTheView)
{
    struct Case {
        int width, height;
        float fov, nearDistance, farDistance;
    } cases[] = {{640, 480, 45.0f, 0.1f, 4000.0f}, {1280, 777, 45.0f, 0.1f, 2000.0f}, {333, 901, 60.0f, 2.5f, 150.0f}};
    for (const Case& c : cases) {
        Camera camera;
        camera.frustum.fieldOfView = c.fov;
        camera.frustum.nearDistance = c.nearDistance;
        camera.frustum.farDistance = c.farDistance;
        camera.SetProjection(c.width, c.height);

        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The reference aspect is computed in double, as gluPerspective takes it; for example,
        // 1280/777.
        gluPerspective(c.fov, static_cast<double>(c.width) / c.height, c.nearDistance, c.farDistance);
        float expected[16];
        glGetFloatv(GL_PROJECTION_MATRIX, expected);

        ApplyProjection(camera);
        float loaded[16];
        glGetFloatv(GL_PROJECTION_MATRIX, loaded);
        for (int i = 0; i < 16; ++i) {
            // Exact equality: SetProjection must round each entry the same way the driver's
            // gluPerspective does.
            EXPECT_EQ(camera.projectionMatrix.m[i], expected[i]) << c.width << " entry " << i;
            EXPECT_EQ(loaded[i], camera.projectionMatrix.m[i]);
        }
        // ApplyProjection also sets the viewport to the width and height given to SetProjection.
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
    }

    Camera camera;
    camera.position = {3.0f, 7.0f, -2.0f};
    // Looking from (3,7,-2) toward (10,1,5) gives a direction that lies along no axis.
    camera.LookAt({10.0f, 1.0f, 5.0f}, {0.0f, 1.0f, 0.0f});
    // ApplyCamera must leave GL in modelview mode with the camera's view rotation loaded, and
    // raise no GL error.
    ApplyCamera(camera);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float view[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view[i], camera.viewRotation.m[i]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
