#pragma once

#include "tandril/properties.h"

#include <mutex>
#include <string>

/// The headset's play area: the JSON text it sends, handed to the headset's properties once
/// they exist. Any thread; one mutex guards the text and the application.
class ChaperoneReceiver {
public:
    explicit ChaperoneReceiver(vr::IVRProperties& properties) : m_properties(properties) {}

    void Store(std::string sJson);
    /// Parses the stored text and, with a container, writes it and its universe. True when the
    /// text names a universe.
    bool SetChaperone(vr::PropertyContainerHandle_t ulContainer);

private:
    vr::IVRProperties& m_properties;
    std::mutex m_mutex;
    std::string m_sJson;
};
