/*
 * Turns JSON values into angles, pairs, optionals, quaternions, animated values and colours. The
 * methods of CProperties look a key up first, while the free functions take the value itself and
 * can be used on any part of a document. Input of the wrong shape leads to a fallback and not to
 * an error; only ParseHexColor tells its caller.
 */
#include "scenemixer/scenegraph/nodes/properties.h"

#include "vrcommon/math/color.h"
#include "vrcommon/math/quaternion.h"
#include "vrcommon/math/scalar.h"

#include <charconv>

namespace sg {

namespace {

/// An element that is no number leaves its field.
template <class T>
void ReadAnimation(const Json::Value& array, SGAnimated_t<T>& animated, std::span<float> from,
                   std::span<float> to) {
    // Two elements, driver and curve, come before the values. A float thus needs 4 elements and a
    // vector of three 8; with any other count nothing is changed.
    constexpr size_t k_unFirstValue = 2;
    if (JsonAsArray(array).size() != k_unFirstValue + from.size() + to.size())
        return;
    animated.nDriver = JsonAsInt32(JsonElement(array, 0), animated.nDriver);
    animated.eCurve =
        ESGEasingCurve(JsonAsInt32(JsonElement(array, 1), static_cast<int32_t>(animated.eCurve)));
    // The index runs on from one span to the next: for a vector, elements 2 to 4 go to from and 5
    // to 7 to to. The spans refer to the fields of animated, so writing to them fills it.
    size_t unIndex = k_unFirstValue;
    for (const std::span<float> fields : {from, to}) {
        for (float& flField : fields)
            flField = JsonAsFloat(JsonElement(array, unIndex++), flField);
    }
}

} // namespace

void CProperties::Angle(std::string_view svKey, float& flRadians) const {
    // A value that is no number gives 0, but a missing key keeps the angle; 180 becomes pi.
    if (Has(svKey))
        flRadians = DegreesToRadians(JsonAsFloat((*this)[svKey]));
}

void CProperties::Pair(std::string_view svKey, vr::HmdVector2_t& pair,
                       const vr::HmdVector2_t& elementDefaults) const {
    const Json::Value& array = (*this)[svKey];
    if (!array.isArray())
        return;
    for (Json::ArrayIndex i = 0; i < 2; ++i) {
        const Json::Value& element = JsonElement(array, i);
        // The index is compared with the size to tell a null that was written from an element that
        // is missing. With defaults 0.75 and 5, [null] gives 0 and 5, and ["a", 2] gives 0.75 and
        // 2.
        pair.v[i] =
            i < array.size() && element.isNull() ? 0 : JsonAsFloat(element, elementDefaults.v[i]);
    }
}

void CProperties::OptionalDouble(std::string_view svKey, std::optional<double>& value) const {
    const Json::Value& json = (*this)[svKey];
    // Null is a value of another type, so writing it clears the optional, which leaving the key
    // out does not.
    if (Has(svKey))
        value = json.isNumeric() ? std::optional(json.asDouble()) : std::nullopt;
}

void CProperties::OptionalBool(std::string_view svKey, std::optional<bool>& value) const {
    // Numbers are not taken as truth values: 1 clears the optional.
    if (Has(svKey))
        value = (*this)[svKey].isBool() ? std::optional((*this)[svKey].asBool()) : std::nullopt;
}

vr::HmdQuaternion_t ReadQuaternion(const Json::Value& value) {
    if (JsonAsArray(value).size() != 4)
        return k_identityQuaternion;
    return {JsonAsDouble(value[0]), JsonAsDouble(value[1]), JsonAsDouble(value[2]),
            JsonAsDouble(value[3])};
}

void ReadAnimatedFloat(const Json::Value& value, SGAnimatedFloat_t& animated) {
    // Replaces the whole value and carries over only the curve, so a driver read earlier is
    // dropped.
    if (value.isNumeric())
        animated = {JsonAsFloat(value), JsonAsFloat(value), animated.eCurve};
    else
        ReadAnimation(value, animated, {&animated.from, 1}, {&animated.to, 1});
}

void ReadAnimatedVec3(const Json::Value& value, SGAnimatedVec3_t& animated) {
    // Unlike the float above, a constant here keeps the driver as well as the curve.
    if (JsonAsArray(value).size() == 3)
        animated.from =
            animated.to = {{JsonAsFloat(value[0]), JsonAsFloat(value[1]), JsonAsFloat(value[2])}};
    else
        ReadAnimation(value, animated, animated.from.v, animated.to.v);
}

bool ParseHexColor(vr::HmdColor_t& color, std::string_view svText) {
    constexpr size_t k_unLengthOfRgb = std::string_view("#RRGGBB").size();
    constexpr size_t k_unLengthOfRgba = std::string_view("#RRGGBBAA").size();
    if (!svText.starts_with('#') ||
        (svText.size() != k_unLengthOfRgb && svText.size() != k_unLengthOfRgba))
        return false;
    // Stays 0 if the first character is no hex digit, as from_chars then writes nothing. At most
    // eight digits are read, which fit into 32 bits.
    uint32_t unDigits = 0;
    std::from_chars(svText.data() + 1, svText.data() + svText.size(), unDigits, 16);
    // Six digits move up to make room for an opaque alpha: "#FF8000" becomes 0xFF8000FF, so that
    // one set of shifts serves both lengths.
    const uint32_t unRgba = svText.size() == k_unLengthOfRgb ? unDigits << 8 | 0xFF : unDigits;
    const auto Channel = [unRgba](int nShift) { return float(unRgba >> nShift & 0xFF) / 255; };
    color = {SrgbToLinear(Channel(24)), SrgbToLinear(Channel(16)), SrgbToLinear(Channel(8)),
             Channel(0)};
    return true;
}

void ReadColor(const Json::Value& value, vr::HmdColor_t& color) {
    // A text that is refused leaves the colour as it was. An accepted one sets the alpha too, to 1
    // if it has only six digits.
    if (value.isString())
        ParseHexColor(color, value.asString());
    else if (float rgb[3]; JsonToFloats(value, rgb))
        color = {rgb[0], rgb[1], rgb[2], color.a};
}

} // namespace sg
