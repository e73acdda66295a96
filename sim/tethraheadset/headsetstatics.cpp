#include "tethraheadset/headsetstatics.h"

#include "tethra/driver_tethra/link/trldevicerecords.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

void Text(TRLDescriptionText_t& field, std::string_view svText) {
    field.fill('\0');
    std::memcpy(field.data(), svText.data(), std::min(svText.size(), field.size() - 1));
}

TRLStaticProps Description(std::string_view svModel, std::string_view svSerial,
                           std::string_view svControllerType, std::string_view svDeviceType) {
    TRLStaticProps description{};
    Text(description.trackingSystemName, "oculus");
    Text(description.serialNumber, svSerial);
    Text(description.manufacturerName, "Tethra");
    Text(description.modelNumber, svModel);
    Text(description.controllerType, svControllerType);
    Text(description.deviceType, svDeviceType);
    description.unPresenceMask =
        1u << TRLDescription_TrackingSystemName | 1u << TRLDescription_SerialNumber |
        1u << TRLDescription_ManufacturerName | 1u << TRLDescription_ModelNumber |
        (svControllerType.empty() ? 0u : 1u << TRLDescription_ControllerType) |
        1u << TRLDescription_DeviceType;
    return description;
}

/// The controllers a headset can come with: each hand's model number is the family's model
/// followed by the hand.
struct ControllerFamily_t {
    std::string_view svName;
    std::string_view svModel;
    std::string_view svControllerType;
};
constexpr ControllerFamily_t k_controllerFamilies[] = {
    {"touch", "Oculus Quest2", "oculus_touch"},
    {"veyra", "Veyra Controller", "veyra_controller"},
};

template <typename T>
void Set(CVariableTransport& values, ValueTransportID unId, const T& value) {
    values.SetVariableEx(unId, &value, sizeof(value), false);
}

} // namespace

bool SetControllerFamily(HeadsetModel_t& model, std::string_view svFamily) {
    for (const ControllerFamily_t& family : k_controllerFamilies) {
        if (family.svName != svFamily)
            continue;
        const std::string sModel(family.svModel);
        model.sLeftControllerModel = sModel + " (Left Controller)";
        model.sRightControllerModel = sModel + " (Right Controller)";
        model.sControllerType = family.svControllerType;
        return true;
    }
    return false;
}

void SetHeadsetStatics(CVariableTransport& values, const HeadsetModel_t& model) {
    using namespace headsetvalue;
    const TRLStaticProps headset =
        Description(model.sModelNumber, model.sSerialNumber, "", "headset");
    Set(values, k_unHeadsetDescription, headset);

    // Per eye left, right, top, bottom, as tangents.
    const std::array<float, 8> projection{-1.0f, 0.9f, -1.1f, 1.0f, -0.9f, 1.0f, -1.1f, 1.0f};
    Set(values, k_unProjection, projection);
    std::array<float, 24> eyeToHead{};
    for (int nEye = 0; nEye < 2; ++nEye) {
        float* pMatrix = eyeToHead.data() + 12 * nEye;
        pMatrix[0] = pMatrix[5] = pMatrix[10] = 1;
        pMatrix[3] = (nEye == 0 ? -0.5f : 0.5f) * model.flIpd;
    }
    Set(values, k_unEyeToHead, eyeToHead);
    const std::array<int32_t, 2> renderSize{model.nRenderWidth, model.nRenderHeight};
    Set(values, k_unRenderTargetSize, renderSize);
    Set(values, k_unFrameTime, model.unFrameTimeMicroseconds);
    const std::string sChaperone =
        R"({"universes":[{"universeID":"1311953261","seated":{"translation":[0,0,0]}}]})";
    values.SetVariableEx(k_unChaperone, sChaperone.data(), sChaperone.size(), false);
    const TRLPowerRecord_t power{0x3F, 0b0011, 0.8f};
    Set(values, k_unHeadsetPower, power);
    Set(values, k_unLeftPower, power);
    Set(values, k_unRightPower, power);
    values.SignalVariable(k_unDefaults);

    // 4 bytes, the count, 8 bytes, then the rates in Hz.
    const std::array<float, 3> rates{72, 90, 120};
    std::vector<std::byte> frequencies(16 + sizeof(rates));
    const uint32_t unCount = rates.size();
    std::memcpy(frequencies.data() + 4, &unCount, sizeof(unCount));
    std::memcpy(frequencies.data() + 16, rates.data(), sizeof(rates));
    values.SetVariableEx(k_unDisplayFrequencies, frequencies.data(), frequencies.size(), false);
    values.SetVariableEx(k_unVersionText, model.sVersionText.data(), model.sVersionText.size(),
                         false);
    TRLClientIdRecord_t clientId{1, {}};
    const uint64_t ulId = 0x5445544852410001;
    std::memcpy(clientId.id.data(), &ulId, sizeof(ulId));
    Set(values, k_unRemoteClientId, clientId);

    SetHandDescription(values, 0, model, false);
    SetHandDescription(values, 1, model, false);
}

void SetHandDescription(CVariableTransport& values, int nHand, const HeadsetModel_t& model,
                        bool bHandTracking) {
    const char* pchSide = nHand == 0 ? "Left" : "Right";
    const std::string sSerial =
        model.sSerialNumber + (nHand == 0 ? "-L" : "-R") + (bHandTracking ? "H" : "");
    const TRLStaticProps description =
        bHandTracking
            ? Description(std::string("Tethra Hand Tracker (") + pchSide + " Hand)", sSerial,
                          "trl_hand_interaction_augmented", "hand")
            : Description(nHand == 0 ? model.sLeftControllerModel : model.sRightControllerModel,
                          sSerial, model.sControllerType, "controller");
    std::vector<std::byte> bytes(sizeof(description) + (bHandTracking ? 1 : 0));
    std::memcpy(bytes.data(), &description, sizeof(description));
    if (bHandTracking)
        bytes.back() = std::byte{1};
    values.SetVariableEx(nHand == 0 ? headsetvalue::k_unLeftDescription
                                    : headsetvalue::k_unRightDescription,
                         bytes.data(), bytes.size(), false);
}
