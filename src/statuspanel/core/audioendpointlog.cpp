/*
 * Writes the audio devices to the log, playback first and then recording. Both passes go through
 * one helper, which asks for the direction's default once and compares every listed device with
 * it.
 */
#include "statuspanel/core/audioendpointlog.h"

#include "vrcommon/hostsystem/audiodevices.h"
#include "vrcore/log.h"

namespace {

// The heading is itself a format string and must hold exactly two %s, both filled with the
// default's id.
void LogFlow(CVRAudioDevices& devices, EAudioFlow eFlow, const char* pchHeading) {
    // The sound server has one default for each direction, for calls as for everything else.
    const std::string sDefault = devices.GetDefaultDeviceId(eFlow);
    LogInfo(pchHeading, sDefault.c_str(), sDefault.c_str());
    for (const AudioDeviceInfo_t& device : devices.GetDevices(eFlow)) {
        // The arrow comes from comparing ids, the trailing "default" from the device's own flag.
        // Vendor and product ids are padded hex: 0x46d prints as VID_046D.
        LogInfo("\t%s%s,%u,%s,%s,VID_%04X/PID_%04X,%s,%s\n", device.sId == sDefault ? "-->" : "",
                device.sId.c_str(), static_cast<uint32_t>(device.eState), device.sName.c_str(),
                device.sProduct.c_str(), device.unVendorId, device.unProductId,
                device.sPort.c_str(), device.bDefault ? "default" : "");
    }
}

} // namespace

void LogAudioEndpoints() {
    CVRAudioDevices* pDevices = VRAudioDevices();
    if (!pDevices)
        return;
    LogFlow(*pDevices, EAudioFlow::Playback, "Default Playback Audio Devices: %s, %s (Comm)\n");
    LogFlow(*pDevices, EAudioFlow::Recording, "Default Record Audio Device: %s, %s (Comm)\n");
}
