#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"
#include "webshell/renderer/bridgevalues.h"
#include "webshell/renderer/methodtable.h"

#include <cmath>

using namespace vr;

namespace {

// A basis closer to singular than a float's resolution has no useful inverse.
constexpr double k_flSmallestDeterminant = 1.1920929e-7;

double Determinant3x3(const HmdMatrix34_t& m) {
    return m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
           m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
           m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
}

/// Both arguments as matrices, or the exception text for the first that is no TransformTRS.
bool ReadTransformPair(JavascriptCall_t& call, HmdMatrix34_t& first, HmdMatrix34_t& second) {
    const auto a = Matrix34FromTransformTRS(call.ctx, call.arguments[0]);
    if (!a) {
        call.sException = "First argument must be a TransformTRS";
        return false;
    }
    const auto b = Matrix34FromTransformTRS(call.ctx, call.arguments[1]);
    if (!b) {
        call.sException = "Second argument must be a TransformTRS";
        return false;
    }
    first = *a;
    second = *b;
    return true;
}

/// The transform expressed in the basis: inverse(basis) times transform.
void ChangeBasis(CWebShellRendererHandler&, JavascriptCall_t& call) {
    HmdMatrix34_t transform, basis;
    if (!ReadTransformPair(call, transform, basis))
        return;
    const auto inverse = std::abs(Determinant3x3(basis)) > k_flSmallestDeterminant
                             ? Matrix44_Invert(Matrix44_FromMatrix34(basis))
                             : std::nullopt;
    if (!inverse) {
        call.sException = "Basis has no inverse.";
        return;
    }
    call.result = V8ValueFromMatrix34(
        call.ctx, Matrix34_Multiply(Matrix34_FromMatrix44(*inverse), transform));
}

/// a times b: b applies first.
void MultiplyTransforms(CWebShellRendererHandler&, JavascriptCall_t& call) {
    HmdMatrix34_t a, b;
    if (ReadTransformPair(call, a, b))
        call.result = V8ValueFromMatrix34(call.ctx, Matrix34_Multiply(a, b));
}

} // namespace

void AddTransformBodies(MethodBodies_t& bodies) {
    bodies.emplace("ChangeBasis", &ChangeBasis);
    bodies.emplace("MultiplyTransforms", &MultiplyTransforms);
}
