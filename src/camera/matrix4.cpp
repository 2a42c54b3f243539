/*
 * Column-major 4x4 helpers for the camera: product, point and direction transforms, a general
 * inverse, an axis-angle rotation and gluPerspective's projection. Entry m[column * 4 + row] holds
 * that row and column, so translation sits in m[12], m[13] and m[14], the layout GL loads
 * directly.
 */
#include "camera/matrix4.h"

#include <cmath>
#include <numbers>

// Returns a times b: applied to a column vector, b acts first and then a. Each entry is row of a
// dot column of b.
Mat4 Multiply(const Mat4& a, const Mat4& b)
{
    Mat4 result;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            result.m[column * 4 + row] = sum;
        }
    }
    return result;
}

// Uses the upper three rows only: w is taken as 1 and no perspective divide happens.
Vec3 TransformPoint(const Mat4& matrix, Vec3 p)
{
    const float* m = matrix.m;
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Same as TransformPoint without the translation column, for axes and other directions.
Vec3 TransformDirection(const Mat4& matrix, Vec3 d)
{
    const float* m = matrix.m;
    return {m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
            m[2] * d.x + m[6] * d.y + m[10] * d.z};
}

// Writes target only on success; on failure target keeps its old contents. The negated comparison
// also rejects a NaN determinant, and the threshold rejects some invertible matrices: a uniform
// scale of 0.05 with m[15] = 1 has determinant 0.000125 and fails.
bool InvertByCofactors(const Mat4& source, Mat4& target)
{
    const float* m = source.m;
    float inv[16];
    // Each entry is the cofactor of the transposed position (the adjugate);
    // the determinant follows from the first column's expansion.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];

    float determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (!(std::fabs(determinant) >= 0.0005f)) return false;
    float scale = 1.0f / determinant;
    for (int i = 0; i < 16; ++i)
        target.m[i] = inv[i] * scale;
    return true;
}

Mat4 RotationDegrees(float degrees, Vec3 axis)
{
    Mat4 r;
    float length = Length(axis);
    // A zero or NaN axis length returns the default-constructed matrix with no rotation written.
    if (!(length > 0.0f)) return r;
    Vec3 a = axis * (1.0f / length);
    float radians = degrees * (std::numbers::pi_v<float> / 180.0f);
    float c = std::cos(radians);
    float s = std::sin(radians);
    float t = 1.0f - c;
    // Rodrigues' rotation on the upper 3x3 block: with axis z and 90 degrees, c = 0 and s = 1, so
    // m[1] = 1 and the x axis maps to y, a counter-clockwise turn seen from +z.
    r.m[0] = a.x * a.x * t + c;
    r.m[1] = a.y * a.x * t + a.z * s;
    r.m[2] = a.x * a.z * t - a.y * s;
    r.m[4] = a.x * a.y * t - a.z * s;
    r.m[5] = a.y * a.y * t + c;
    r.m[6] = a.y * a.z * t + a.x * s;
    r.m[8] = a.x * a.z * t + a.y * s;
    r.m[9] = a.y * a.z * t - a.x * s;
    r.m[10] = a.z * a.z * t + c;
    return r;
}

Mat4 PerspectiveMatrix(double fovYDegrees, double aspect, double zNear, double zFar)
{
    // Computed in double and narrowed per entry; cotangent is 1 / tan(half the field of view), so
    // 90 degrees gives 1 and an aspect of 2 makes m[0] = 0.5.
    double radians = fovYDegrees / 2.0 * std::numbers::pi / 180.0;
    double depth = zFar - zNear;
    double cotangent = std::cos(radians) / std::sin(radians);
    Mat4 p;
    p.m[0] = static_cast<float>(cotangent / aspect);
    p.m[5] = static_cast<float>(cotangent);
    // Maps eye depth -zNear to -1 and -zFar to +1 after the divide: near 0.1 and far 4000 give
    // m[10] ≈ -1.00005 and m[14] ≈ -0.2.
    p.m[10] = static_cast<float>(-(zFar + zNear) / depth);
    // Copies -z_eye into w for the perspective divide, and m[15] = 0 clears the default entry
    // there.
    p.m[11] = -1.0f;
    p.m[14] = static_cast<float>(-2.0 * zNear * zFar / depth);
    p.m[15] = 0.0f;
    return p;
}
