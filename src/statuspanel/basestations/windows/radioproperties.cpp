#include "statuspanel/basestations/windows/radioproperties.h"

#include "statuspanel/basestations/basestationtypes.h"
#include "vrcore/json.h"

#include <json/value.h>

#include <array>
#include <string>

namespace {

using Props_t = BaseStationRadioProperties_t;

/// One property of the answer and the field it goes to; exactly one field pointer is set.
struct RadioPropertyField_t {
    EBaseStationProperty eBit;
    std::string Props_t::*pText = nullptr;
    uint32_t Props_t::*pUnsigned = nullptr;
    int32_t Props_t::*pSigned = nullptr;
};

const std::array<RadioPropertyField_t, 11> k_fields{{
    {BaseStationProperty_BS2Address, &Props_t::sAddress},
    {BaseStationProperty_FirmwareVersion, &Props_t::sFirmwareVersion},
    {BaseStationProperty_BootloaderVersion, nullptr, &Props_t::nBootloaderVersion},
    {BaseStationProperty_McuVersion, nullptr, &Props_t::nMcuVersion},
    {BaseStationProperty_RadioVersion, nullptr, &Props_t::nRadioVersion},
    {BaseStationProperty_HardwareRevision, &Props_t::sHardwareRevision},
    {BaseStationProperty_Manufacturer, &Props_t::sManufacturer},
    {BaseStationProperty_Model, &Props_t::sModel},
    {BaseStationProperty_SerialText, &Props_t::sSerial},
    {BaseStationProperty_PowerState, nullptr, nullptr, &Props_t::nPowerState},
    {BaseStationProperty_SyncOnBeamChannel, nullptr, nullptr, &Props_t::nChannel},
}};

} // namespace

void ReadRadioProperties(const Json::Value& answer, uint32_t nPropertiesMask, Props_t* pProps) {
    for (const RadioPropertyField_t& field : k_fields) {
        if (!(nPropertiesMask & field.eBit))
            continue;
        const Json::Value& value = JsonMember(answer, std::to_string(field.eBit));
        if (field.pText && value.isString())
            pProps->*field.pText = value.asString();
        else if (field.pUnsigned && value.isNumeric())
            pProps->*field.pUnsigned = JsonAsUint32(value, pProps->*field.pUnsigned);
        else if (field.pSigned && value.isNumeric())
            pProps->*field.pSigned = JsonAsInt32(value, pProps->*field.pSigned);
    }
}

QString BuildInfoText(const QString& sName, const Props_t& props,
                      const BaseStationScanLines_t* pScan) {
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    QString sInfo = QStringLiteral("Name: %1\n").arg(sName);
    sInfo += QStringLiteral("Address: %1\n").arg(text(props.sAddress));
    if (pScan) {
        sInfo += QStringLiteral("RSSI: %1\n").arg(pScan->nRssi);
        sInfo += QStringLiteral("Advertising Hits: %1\n").arg(pScan->nHits);
    }
    sInfo += QStringLiteral("\n");
    sInfo += QStringLiteral("Manufacturer: %1\n").arg(text(props.sManufacturer));
    sInfo += QStringLiteral("Model: %1\n").arg(text(props.sModel));
    sInfo += QStringLiteral("HW Revision: %1\n").arg(text(props.sHardwareRevision));
    sInfo += QStringLiteral("Serial: %1\n").arg(text(props.sSerial));
    sInfo += QStringLiteral("\n");
    sInfo += QStringLiteral("FW Version: %1\n").arg(text(props.sFirmwareVersion));
    sInfo += QStringLiteral("Radio: %1\n").arg(props.nRadioVersion);
    sInfo += QStringLiteral("MCU: %1\n").arg(props.nMcuVersion);
    sInfo += QStringLiteral("Bootloader: %1\n").arg(props.nBootloaderVersion);
    sInfo += QStringLiteral("\n");
    sInfo += QStringLiteral("Power State: %1\n").arg(props.nPowerState);
    sInfo += QStringLiteral("SOB Channel: %1\n").arg(props.nChannel);
    return sInfo;
}
