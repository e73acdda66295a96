#pragma once

#include "scenemixer/scenegraph/nodes/values.h"
#include "vrcore/json.h"

#include <optional>

namespace sg {

/// Reads a node's properties into fields that hold their defaults. A missing key changes nothing.
/// The three ways of reading differ in what becomes of a value of the wrong type.
class CProperties {
public:
    explicit CProperties(const Json::Value& object) : m_object(object) {}

    /// Whether the node had properties at all.
    bool IsObject() const { return m_object.isObject(); }
    bool Has(std::string_view svKey) const { return JsonHasMember(m_object, svKey); }
    const Json::Value& operator[](std::string_view svKey) const {
        return JsonMember(m_object, svKey);
    }

    /// Takes only a value of the field's own type, and says whether it did.
    template <class T>
    bool Typed(std::string_view svKey, T& field) const {
        const Json::Value& value = (*this)[svKey];
        const bool bMatches = IsOfType(value, field);
        if (bMatches)
            Convert(value, field);
        return bMatches;
    }

    /// Converts; what cannot be converted reads as zero.
    template <class T>
    void Present(std::string_view svKey, T& field) const {
        if (Has(svKey)) {
            field = T{};
            Convert((*this)[svKey], field);
        }
    }

    /// Converts; what cannot be converted leaves the default, but null reads as zero.
    template <class T>
    void Defaulted(std::string_view svKey, T& field) const {
        if ((*this)[svKey].isNull())
            Present(svKey, field);
        else
            Convert((*this)[svKey], field);
    }

    /// Like Present, from degrees.
    void Angle(std::string_view svKey, float& flRadians) const;

    /// Takes a pair only from an array, where a missing element or one that is no number has its
    /// default; a null element reads as 0.
    void Pair(std::string_view svKey, vr::HmdVector2_t& pair,
              const vr::HmdVector2_t& elementDefaults) const;

    /// Each takes a value of its type; another type clears it; a missing key leaves it.
    void OptionalDouble(std::string_view svKey, std::optional<double>& value) const;
    void OptionalBool(std::string_view svKey, std::optional<bool>& value) const;

private:
    static bool IsOfType(const Json::Value& value, bool) { return value.isBool(); }
    static bool IsOfType(const Json::Value& value, float) { return value.isNumeric(); }
    static bool IsOfType(const Json::Value& value, double) { return value.isNumeric(); }
    static bool IsOfType(const Json::Value& value, int32_t) { return value.isInt(); }
    static bool IsOfType(const Json::Value& value, uint32_t) { return value.isUInt(); }
    static bool IsOfType(const Json::Value& value, const std::string&) { return value.isString(); }

    static void Convert(const Json::Value& value, bool& b) { b = JsonAsBool(value, b); }
    static void Convert(const Json::Value& value, float& fl) { fl = JsonAsFloat(value, fl); }
    static void Convert(const Json::Value& value, double& fl) { fl = JsonAsDouble(value, fl); }
    static void Convert(const Json::Value& value, int32_t& n) { n = JsonAsInt32(value, n); }
    static void Convert(const Json::Value& value, uint32_t& un) { un = JsonAsUint32(value, un); }
    static void Convert(const Json::Value& value, std::string& s) { s = JsonAsString(value, s); }

    /// From an array of exactly the vector's length.
    template <HmdVector V>
    static void Convert(const Json::Value& value, V& vector) {
        if (JsonAsArray(value).size() != k_unVectorSize<V>)
            return;
        for (size_t i = 0; i < k_unVectorSize<V>; ++i)
            vector.v[i] = JsonAsFloat(JsonElement(value, i));
    }

    const Json::Value& m_object;
};

/// From [w, x, y, z], not normalised; anything else is the identity.
vr::HmdQuaternion_t ReadQuaternion(const Json::Value& value);

/// From a constant, or from [driver, curve, from, to] with the vectors written out.
void ReadAnimatedFloat(const Json::Value& value, SGAnimatedFloat_t& animated);
void ReadAnimatedVec3(const Json::Value& value, SGAnimatedVec3_t& animated);

/// From "#RRGGBB" or "#RRGGBBAA": the digits are read as far as they go, so "#GG0000" is black.
/// Red, green and blue are sRGB and become linear; alpha stays as it is written. False, with the
/// colour untouched, for any other length or without the "#".
bool ParseHexColor(vr::HmdColor_t& color, std::string_view svText);

/// From a text as ParseHexColor, or from three linear numbers, which leave the alpha.
void ReadColor(const Json::Value& value, vr::HmdColor_t& color);

} // namespace sg
