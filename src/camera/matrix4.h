// Mat4: a 4 x 4 float matrix in the order OpenGL keeps it.
//
// Column-major: element (row r, column c) is m[c * 4 + r], so m[12..14]
// hold the translation and the array can be handed to glLoadMatrixf as it
// stands. The camera's view and projection are plain Mat4 values so that
// picking, the level of detail and tests read them without a GL context.
#pragma once

#include "shared/vec3.h"

struct Mat4 {
    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    float& at(int row, int column) { return m[column * 4 + row]; }
    float at(int row, int column) const { return m[column * 4 + row]; }
    const float* data() const { return m; }

    // The first three entries of a column: for a camera-to-world matrix,
    // columns 0, 1 and 2 are the right, up and backward axes, column 3 the
    // eye position.
    Vec3 column(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2]}; }
    void setColumn(int c, Vec3 v)
    {
        m[c * 4] = v.x;
        m[c * 4 + 1] = v.y;
        m[c * 4 + 2] = v.z;
    }
    // The first three entries of a row: for a world-to-eye matrix, rows 0,
    // 1 and 2 are the camera's right, up and backward axes in world terms.
    Vec3 row(int r) const { return {m[r], m[4 + r], m[8 + r]}; }
    void setRow(int r, Vec3 v)
    {
        m[r] = v.x;
        m[4 + r] = v.y;
        m[8 + r] = v.z;
    }
};

// a * b: b applied first, as glMultMatrixf(b) after glLoadMatrixf(a).
Mat4 Multiply(const Mat4& a, const Mat4& b);

// M * (p, 1): p as a point.
Vec3 TransformPoint(const Mat4& matrix, Vec3 point);
// The rotation part applied to v (w = 0).
Vec3 TransformDirection(const Mat4& matrix, Vec3 direction);

// The general inverse by cofactors. When the determinant is smaller than
// 0.0005 in magnitude the target is left as it was and the result is false:
// a camera never hands out a matrix of infinities.
bool InvertByCofactors(const Mat4& source, Mat4& target);

// Right-handed rotation by `degrees` about `axis` (normalised here), the
// matrix glRotatef multiplies by. A zero axis gives the identity.
Mat4 RotationDegrees(float degrees, Vec3 axis);

// The matrix gluPerspective multiplies by, computed in double precision
// as that function does and rounded to float once, so it equals what GL
// reads back. Inputs must already be sane (near > 0, far > near, aspect > 0,
// 0 < fovY < 180); callers check them.
Mat4 PerspectiveMatrix(double fovYDegrees, double aspect, double zNear, double zFar);
