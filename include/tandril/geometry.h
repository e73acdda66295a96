#pragma once

namespace vr {

// Space is right-handed and measured in metres: +x is right, +y is up and -z is forward.
// Matrices are row-major and transform column vectors.

/// A rigid or affine transform, with the translation in the last column.
struct HmdMatrix34_t {
    float m[3][4];
};

struct HmdMatrix33_t {
    float m[3][3];
};

struct HmdMatrix44_t {
    float m[4][4];
};

struct HmdVector2_t {
    float v[2];
};

struct HmdVector3_t {
    float v[3];
};

struct HmdVector4_t {
    float v[4];
};

struct HmdVector3d_t {
    double v[3];
};

struct HmdQuaternion_t {
    double w, x, y, z;
};

struct HmdQuaternionf_t {
    float w, x, y, z;
};

struct HmdColor_t {
    float r, g, b, a;
};

struct HmdQuad_t {
    HmdVector3_t vCorners[4];
};

struct HmdRect2_t {
    HmdVector2_t vTopLeft;
    HmdVector2_t vBottomRight;
};

/// One bone of a skeleton. The position's fourth component is 1.
struct VRBoneTransform_t {
    HmdVector4_t position;
    HmdQuaternionf_t orientation;
};
static_assert(sizeof(VRBoneTransform_t) == 32);

} // namespace vr
