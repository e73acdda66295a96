/*
 * Turns the driver's settings section into a SimulatorSettings_t, or into nothing when a value is
 * refused. Read takes the values one by one through a CSectionReader, which logs a refusal and
 * remembers it but lets the reading go on. One start therefore reports all the refused values, and
 * the verdict falls at the end.
 */
#include "driver_null/simulatorsettings.h"

#include "rtpanel/panel/panelconnector.h"
#include "vrcore/strings.h"

#include <algorithm>

using namespace vr;

namespace {

constexpr char k_pchSection[] = "driver_null";
constexpr uint32_t k_unMinSide = 64;

// The names are matched without regard to case, and a refusal lists them in this order.
constexpr std::pair<const char*, EOutput> k_outputs[] = {
    {"panel", EOutput::Panel},
    {"window", EOutput::Window},
    {"virtualDisplay", EOutput::VirtualDisplay},
    {"driverDirect", EOutput::DriverDirect},
};

// "none" is a valid choice that gives an empty optional, unlike an unknown name, which is refused.
constexpr std::pair<const char*, std::optional<ECameraStreamFormat>> k_cameraFormats[] = {
    {"nv12", CameraStreamFormat_NV12},
    {"yuyv", CameraStreamFormat_YUYV},
    {"jpeg", CameraStreamFormat_JPEG},
    {"none", std::nullopt},
};

/// Reads checked values, and logs each that it refuses.
class CSectionReader {
public:
    explicit CSectionReader(const DriverServices_t& services) : m_services(services) {}

    bool AllWereValid() const { return m_bValid; }

    bool ReadBool(const char* pchKey) const {
        return m_services.pSettings->GetBool(k_pchSection, pchKey);
    }

    template <typename Value, size_t N>
    Value ReadChoice(const char* pchKey, const std::pair<const char*, Value> (&choices)[N]) {
        char rchValue[64] = {};
        m_services.pSettings->GetString(k_pchSection, pchKey, rchValue, sizeof(rchValue));
        std::string sNames;
        // Gathers the names while it searches, so that a refusal can list them: "must be one of
        // panel window virtualDisplay driverDirect".
        for (const auto& [pchName, value] : choices) {
            if (StringEqualsIgnoreCase(pchName, rchValue))
                return value;
            sNames += FormatString(" %s", pchName);
        }
        Refuse(pchKey, "one of" + sNames);
        // Not a sign of failure by itself: for the output this equals Panel, and for the camera it
        // equals "none". Only m_bValid tells them apart.
        return {};
    }

    /// A value of 0 stands for the fallback, where there is one.
    uint32_t ReadSide(const char* pchKey, std::optional<uint32_t> unFallback = {}) {
        const uint32_t unSide = ReadNumber(pchKey);
        // Comes before the range check, which would refuse 0. A side without a fallback, such as
        // displayWidth, may not be 0.
        if (unSide == 0 && unFallback)
            return *unFallback;
        if (unSide < k_unMinSide || unSide > PanelDescription_t::k_unMaxSide)
            Refuse(pchKey, FormatString("%u to %u", k_unMinSide, PanelDescription_t::k_unMaxSide));
        // A refused value is returned too, and Read may still halve it for a fallback; that does
        // no harm, as the settings are then dropped.
        return unSide;
    }

    uint32_t ReadRefreshRate(const char* pchKey) {
        const uint32_t unRate = ReadNumber(pchKey);
        // The message spells out the rates of k_refreshRates, so a change there needs one here.
        if (std::ranges::count(k_refreshRates, unRate) == 0)
            Refuse(pchKey, "8, 15, 30, 72, 90 or 120");
        return unRate;
    }

    std::string ReadText(const char* pchKey) const {
        // Holds 4095 characters and the terminator; zeroed, so it reads as empty if nothing is
        // written.
        char rchValue[4096] = {};
        m_services.pSettings->GetString(k_pchSection, pchKey, rchValue, sizeof(rchValue));
        return rchValue;
    }

    uint32_t ReadNumber(const char* pchKey) const {
        // A negative setting wraps around: -1 becomes 4294967295, which is no refresh rate.
        return static_cast<uint32_t>(m_services.pSettings->GetInt32(k_pchSection, pchKey));
    }

private:
    void Refuse(const char* pchKey, const std::string& sExpected) {
        m_services.pLog->Log(
            FormatString("The setting %s.%s must be %s\n", k_pchSection, pchKey, sExpected.c_str())
                .c_str());
        // Nothing sets this back to true, so one refusal decides the result of Read.
        m_bValid = false;
    }

    const DriverServices_t& m_services;
    bool m_bValid = true;
};

} // namespace

std::optional<SimulatorSettings_t> SimulatorSettings_t::Read(const DriverServices_t& services) {
    CSectionReader reader(services);
    SimulatorSettings_t settings{};
    settings.eOutput = reader.ReadChoice("output", k_outputs);
    settings.unDisplayWidth = reader.ReadSide("displayWidth");
    settings.unDisplayHeight = reader.ReadSide("displayHeight");
    settings.unRefreshRate = reader.ReadRefreshRate("displayFrequency");
    // The display sides must be read before this, as they give the fallbacks: a renderWidth of 0
    // with a displayWidth of 2880 gives 1440.
    settings.unRenderWidth = reader.ReadSide("renderWidth", settings.unDisplayWidth / 2);
    settings.unRenderHeight = reader.ReadSide("renderHeight", settings.unDisplayHeight);
    settings.bShowPanel = reader.ReadBool("showPanel");
    settings.bHeadset = reader.ReadBool("headset");
    settings.bControllers = reader.ReadBool("controllers");
    settings.ulControllerFirmwareVersion = reader.ReadNumber("controllerFirmwareVersion");
    settings.bTracker = reader.ReadBool("tracker");
    settings.bFarspireTracking = reader.ReadBool("farspireTracking");
    settings.sBaseStationFolder = reader.ReadText("baseStations");
    settings.ulRadioFeatures = reader.ReadNumber("radioFeatures");
    settings.bLinkBox = reader.ReadBool("linkBox");
    settings.eCameraFormat = reader.ReadChoice("camera", k_cameraFormats);
    // Lives in another section, so it is read past the reader, which knows only k_pchSection.
    settings.bConformance = services.pSettings->GetBool("driver_xrconformance", "enable");
    return reader.AllWereValid() ? std::optional(settings) : std::nullopt;
}
