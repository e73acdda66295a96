/// The kinds of value that nodes hold besides plain numbers and texts.
#pragma once

#include "tandril/properties.h"
#include "vrcommon/math/vector.h"

#include <array>
#include <string>

enum class ESGEasingCurve : int32_t { None, Step, Linear, SmoothStep, SmootherStep };

/// How far each of the system layer's two animations has come.
using SGAnimationDrivers_t = std::array<float, 2>;

float EvaluateEasingCurve(float x, ESGEasingCurve eCurve);

/// A value that one of the animation drivers moves. Without such a driver it is `to`.
template <class T>
struct SGAnimated_t {
    static constexpr int32_t k_nNoDriver = 255;

    T from{};
    T to{};
    ESGEasingCurve eCurve = ESGEasingCurve::Linear;
    int32_t nDriver = k_nNoDriver;

    T Evaluate(const SGAnimationDrivers_t& drivers) const {
        if (static_cast<uint32_t>(nDriver) >= drivers.size() || eCurve == ESGEasingCurve::None)
            return to;
        return from + (to - from) * EvaluateEasingCurve(drivers[nDriver], eCurve);
    }
};
using SGAnimatedFloat_t = SGAnimated_t<float>;
using SGAnimatedVec3_t = SGAnimated_t<vr::HmdVector3_t>;

struct SGPathRef_t {
    std::string sPath;
    vr::PathHandle_t ulHandle = 0;
    vr::PropertyTypeTag unTag{}; ///< Of the value that the path had when it was resolved.
};

SGPathRef_t ResolvePathRef(std::string sPath);
