#include "scenemixer/scenegraph/nodes/properties.h"

#include "vrcommon/math/color.h"
#include "vrcommon/math/quaternion.h"
#include "vrcommon/math/scalar.h"

namespace sg {

namespace {

/// An element that is no number leaves its field.
template <class T>
void ReadAnimation(const Json::Value& array, SGAnimated_t<T>& animated, std::span<float> from,
                   std::span<float> to) {
    constexpr size_t k_unFirstValue = 2;
    if (JsonAsArray(array).size() != k_unFirstValue + from.size() + to.size())
        return;
    animated.nDriver = JsonAsInt32(JsonElement(array, 0), animated.nDriver);
    animated.eCurve =
        ESGEasingCurve(JsonAsInt32(JsonElement(array, 1), static_cast<int32_t>(animated.eCurve)));
    size_t unIndex = k_unFirstValue;
    for (const std::span<float> fields : {from, to}) {
        for (float& flField : fields)
            flField = JsonAsFloat(JsonElement(array, unIndex++), flField);
    }
}

} // namespace

void CProperties::Angle(std::string_view svKey, float& flRadians) const {
    if (Has(svKey))
        flRadians = DegreesToRadians(JsonAsFloat((*this)[svKey]));
}

vr::HmdQuaternion_t ReadQuaternion(const Json::Value& value) {
    if (JsonAsArray(value).size() != 4)
        return k_identityQuaternion;
    return {JsonAsDouble(value[0]), JsonAsDouble(value[1]), JsonAsDouble(value[2]),
            JsonAsDouble(value[3])};
}

void ReadAnimatedFloat(const Json::Value& value, SGAnimatedFloat_t& animated) {
    if (value.isNumeric())
        animated = {JsonAsFloat(value), JsonAsFloat(value), animated.eCurve};
    else
        ReadAnimation(value, animated, {&animated.from, 1}, {&animated.to, 1});
}

void ReadAnimatedVec3(const Json::Value& value, SGAnimatedVec3_t& animated) {
    if (JsonAsArray(value).size() == 3)
        animated.from =
            animated.to = {{JsonAsFloat(value[0]), JsonAsFloat(value[1]), JsonAsFloat(value[2])}};
    else
        ReadAnimation(value, animated, animated.from.v, animated.to.v);
}

void ReadColor(const Json::Value& value, vr::HmdColor_t& color) {
    if (value.isString())
        color = ParseHtmlColor(value.asString()).value_or(color);
    else if (float rgb[3]; JsonToFloats(value, rgb))
        color = {rgb[0], rgb[1], rgb[2], color.a};
}

} // namespace sg
