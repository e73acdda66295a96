#include "tethra/driver_tethra/devices/chaperonereceiver.h"

#include "vrcore/json.h"
#include "vrcore/log.h"

#include "tandril/propertyaccessor.h"

#include <charconv>

void ChaperoneReceiver::Store(std::string sJson) {
    const std::scoped_lock lock(m_mutex);
    m_sJson = std::move(sJson);
}

bool ChaperoneReceiver::SetChaperone(vr::PropertyContainerHandle_t ulContainer) {
    const std::scoped_lock lock(m_mutex);
    LogInfo("ChaperoneReceiver::SetChaperone (len %d)\n", static_cast<int>(m_sJson.size()));
    Json::Value root;
    if (Json_ParseString(m_sJson, root) != JsonResult_Ok) {
        LogInfo("Error parsing json %s\n", m_sJson.c_str());
        return false;
    }
    const Json::Value& universes = JsonMember(root, "universes");
    if (!universes.isArray() || universes.empty()) {
        LogInfo("Could not find universes in JSON.\n");
        return false;
    }
    const Json::Value& first = JsonElement(universes, 0);
    if (!JsonHasMember(first, "universeID")) {
        LogInfo("Could not find universeID in JSON.\n");
        return false;
    }
    const Json::Value& id = JsonMember(first, "universeID");
    uint64_t ulUniverse = 0;
    if (id.isString()) {
        const std::string sId = JsonAsString(id);
        std::from_chars(sId.data(), sId.data() + sId.size(), ulUniverse);
    } else {
        ulUniverse = JsonAsUint64(id);
    }
    if (ulContainer != vr::k_ulInvalidPropertyContainer) {
        const vr::CPropertyAccessor properties(&m_properties);
        properties.SetStringProperty(ulContainer, vr::Prop_DriverProvidedChaperoneJson_String,
                                     m_sJson);
        properties.SetUint64Property(ulContainer, vr::Prop_CurrentUniverseId_Uint64, ulUniverse);
        LogInfo("Configuring TETHRA Chaperone Prop container %08x: Universe %llu\n",
                static_cast<unsigned>(ulContainer), static_cast<unsigned long long>(ulUniverse));
    }
    return true;
}
