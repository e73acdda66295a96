/*
 * Evaluates the easing curves behind animated values, and turns path texts into references with a
 * handle and type tag.
 */
#include "scenemixer/scenegraph/nodes/values.h"

#include "tandril/containerhandles.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/context/interfacecontext.h"

float EvaluateEasingCurve(float x, ESGEasingCurve eCurve) {
    // Clamped for the two smooth curves only; Linear passes x through as it is. NaN becomes 0.
    const float a = x > 0 ? std::min(x, 1.0f) : 0;
    switch (eCurve) {
    case ESGEasingCurve::Step:
        return x >= 0.5f ? 1 : 0;
    case ESGEasingCurve::Linear:
        return x;
    case ESGEasingCurve::SmoothStep:
        return (3 - 2 * a) * a * a;
    case ESGEasingCurve::SmootherStep:
        return ((6 * a - 15) * a + 10) * a * a * a;
    default:
        return 1;
    }
}

SGPathRef_t ResolvePathRef(std::string sPath) {
    if (sPath.empty())
        return {};
    const vr::CPathAccessor paths(vr_internal::VRPaths());
    const vr::PathHandle_t ulHandle = paths.ToHandle(sPath);
    // Read gets no buffer, as only the type tag is wanted.
    return {std::move(sPath), ulHandle,
            paths.Read(vr::k_ulRootPathContainer, ulHandle, nullptr, 0).unTag};
}
