/*
 * Turns the live property containers into one JSON array for reports. A map from property ids to
 * paths is built first, then each container's values are converted one by one: the type tag picks
 * a number type, and the raw bytes come out as numbers, text or a note of their size. Two values
 * are held back, one by its path and one by its property id. Nothing is kept between calls.
 */
#include "trackhub/core/propertydump.h"

#include "vrcommon/names/enumnames.h"
#include "vrcommon/paths/pathmanagerserver.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcore/strings.h"

#include <cstring>

using namespace vr;

namespace {

constexpr std::string_view k_svSecretPath = "/quarn/vr_connection_ready";

/// One number for a single value, else an array.
template <class T, class JsonType = T>
Json::Value NumbersToJson(std::span<const std::byte> bytes) {
    Json::Value numbers(Json::arrayValue);
    // Fewer bytes than one T at the end are dropped: 14 bytes of float give three numbers, and the
    // last two bytes are ignored.
    for (; bytes.size() >= sizeof(T); bytes = bytes.subspan(sizeof(T))) {
        T value;
        std::memcpy(&value, bytes.data(), sizeof(T));
        // A bool is read as a byte first, so that a 2 becomes true rather than an invalid bool.
        numbers.append(static_cast<JsonType>(value));
    }
    // Input without a whole element stays an empty array.
    return numbers.size() == 1 ? numbers[0] : numbers;
}

Json::Value ValueToJson(const PropertyValue_t& value) {
    switch (value.unTag) {
    case k_unBoolPropertyTag:
        return NumbersToJson<uint8_t, bool>(value.bytes);
    case k_unInt32PropertyTag:
        return NumbersToJson<int32_t>(value.bytes);
    case k_unUint64PropertyTag:
        return NumbersToJson<uint64_t>(value.bytes);
    case k_unDoublePropertyTag:
        return NumbersToJson<double>(value.bytes);
    // All of these are runs of floats and are written flat: 48 bytes of a matrix become 12
    // numbers, without rows.
    case k_unFloatPropertyTag:
    case k_unHmdVector2PropertyTag:
    case k_unHmdVector3PropertyTag:
    case k_unHmdVector4PropertyTag:
    case k_unHmdMatrix34PropertyTag:
    case k_unHmdMatrix44PropertyTag:
    case k_unHmdQuadPropertyTag:
        return NumbersToJson<float>(value.bytes);
    case k_unStringPropertyTag:
    case k_unJsonPropertyTag:
        return std::string(StringFromBuffer(
            {reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size()}));
    default:
        return FormatString("%zu bytes of %s", value.bytes.size(),
                            PropertyTypeTagToString(value.unTag));
    }
}

} // namespace

Json::Value DumpProperties(CPropertyManager& properties, CPathManager_Server& paths) {
    std::map<ETrackedDeviceProperty, std::string> pathsByProperty;
    // Where two paths lead to one property, the later one names it.
    for (KnownPath_t& path : paths.GetAllPaths())
        pathsByProperty[PathHandleToPropertyId(path.ulHandle)] = std::move(path.sPath);

    Json::Value containers(Json::arrayValue);
    for (const PropertyContainerHandle_t ulContainer : properties.GetContainerHandles()) {
        Json::Value& container = containers.append(Json::objectValue);
        // As text, since many JSON readers hold numbers as doubles and would round handles above
        // 2^53.
        container["handle"] = Uint64ToString(ulContainer);
        container["kind"] = GetContainerKindName(GetContainerKind(ulContainer));
        container["number"] = GetContainerNumber(ulContainer);
        Json::Value& values = container["values"] = Json::objectValue;
        for (const PropertyValue_t& value : properties.DumpContainer(ulContainer)) {
            const auto path = pathsByProperty.find(value.eProperty);
            const std::string sName = path != pathsByProperty.end()
                                          ? path->second
                                          : ETrackedDevicePropertyToString(value.eProperty);
            // A base station's nonce is the code that pairs with it: reports carry this file.
            if (!StringEqualsIgnoreCase(sName, k_svSecretPath) &&
                value.eProperty != vr::Prop_Nonce_Int32)
                values[sName] = ValueToJson(value);
        }
    }
    return containers;
}
