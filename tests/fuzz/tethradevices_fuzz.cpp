// Records and values from the headset as the streaming driver's devices read them: tracking,
// hand and eye records of any length, and values whose texts need not end. A record shorter than
// its layout is refused before any device sees it; the rest must be read within its bytes.
//
// The first byte picks the input: 0 a tracking record, 1 an eye record, 2 a hand record, else a
// value whose id is the second byte.

#include "fuzz/support/serverinterfaces.h"
#include "tethra/devices/fakes/fakedevicesession.h"

#include "tethra/driver_tethra/devices/trlhmddriver.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<std::byte> Description(const char* pchModel, const char* pchType, uint8_t unKind) {
    TRLStaticProps props{};
    props.unPresenceMask = 0x10a; // serial, model, controller type
    std::strcpy(props.serialNumber.data(), pchModel);
    std::strcpy(props.modelNumber.data(), pchModel);
    std::strcpy(props.controllerType.data(), pchType);
    std::vector<std::byte> bytes(sizeof(props) + 1);
    std::memcpy(bytes.data(), &props, sizeof(props));
    bytes.back() = static_cast<std::byte>(unKind);
    return bytes;
}

/// The devices, activated once: each input goes on from the state the last one left.
struct Devices_t {
    Devices_t() {
        for (vr::TrackedDeviceIndex_t unDevice = 0; unDevice < 5; ++unDevice)
            interfaces.AddDevice(unDevice);
        session.settings.Set("driver_tethra", "shareEyeTrackingData", true);
        session.CreateHandDevices();
        const auto Send = [&](ValueTransportID unId, const std::vector<std::byte>& value) {
            session.Receive(unId, value.data(), value.size());
        };
        Send(VTE_STATIC_PROPS_HMD, Description("PICO 4 Pro", "", 0));
        headset.Activate(0);
        Send(VTE_STATIC_PROPS_LEFT, Description("PICO 4 (Left Controller)", "pico_controller", 0));
        session.controllers[0]->Activate(1);
        Send(VTE_STATIC_PROPS_RIGHT,
             Description("Tethra Hand Tracker (Right Hand)", "trl_hand_interaction_augmented", 1));
        session.handTrackers[1]->Activate(4);
    }

    fuzz::CServerInterfaces interfaces;
    fakes::CDeviceSession session{interfaces.m_properties, interfaces.m_pathManager};
    TRLHMDDriver headset{session};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    static Devices_t* const s_pDevices = new Devices_t;
    Devices_t& devices = *s_pDevices;
    if (unSize == 0)
        return 0;
    // An exact copy, so that a read past the record is one past a heap block.
    const std::vector<std::byte> record(reinterpret_cast<const std::byte*>(pData) + 1,
                                        reinterpret_cast<const std::byte*>(pData) + unSize);
    switch (pData[0]) {
    case 0:
        if (const auto tracking = TRLReadTrackingRecord(record)) {
            devices.session.DeliverTracking(*tracking);
            devices.headset.UpdateSystemButton(*tracking);
        }
        break;
    case 1:
        if (const auto eye = TRLReadDeviceRecord<TRLEyeExpressionRecord_t>(record))
            devices.headset.OnEyeTrackingRecord(*eye);
        else if (record.size() >= sizeof(TRLEyeExpressionRecord_t))
            std::abort();
        break;
    case 2:
        if (const auto hand = TRLReadDeviceRecord<TRLHandRecord_t>(record)) {
            TRLBaseControllerDriver* pDevice = devices.session.ControllerDevice(
                hand->unHandByte & TRLHandRecord_t::HandByte_Right,
                devices.session.ActiveKind(hand->unHandByte & TRLHandRecord_t::HandByte_Right));
            if (pDevice)
                pDevice->OnHandRecord(*hand);
        } else if (record.size() >= sizeof(TRLHandRecord_t)) {
            std::abort();
        }
        break;
    default:
        if (!record.empty())
            devices.session.Receive(static_cast<uint8_t>(record[0]) % 50, record.data() + 1,
                                    record.size() - 1);
        break;
    }
    return 0;
}
