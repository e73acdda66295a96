#pragma once

#include "haldensession.h"

#include "tandril/propertyaccessor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Json {
class Value;
}

/// One of the runtime's boundaries: points in metres, tracking space at floor level, and its
/// width (x), height (y) and depth (z).
struct GuardianBoundary_t {
    std::vector<OvrVector3f_t> points;
    OvrVector3f_t dimensions{};
};

/// The guardian as it was last written to the play-area file.
struct GuardianData_t {
    bool bValid = false; ///< Both boundaries gave a usable answer.
    GuardianBoundary_t playArea;
    GuardianBoundary_t outer;
    uint64_t ulUniverseId = 0;
};

/// Keeps the system's play area in step with the runtime's guardian: writes the driver's play-area
/// file and the headset's universe id when the guardian changes, and mirrors the guardian's
/// visibility into a property. All calls on the server's frame thread.
class CGuardianPlayArea {
public:
    static constexpr uint64_t k_ulGuardianUniverseBase = 0x80C0C0C100000000;
    static constexpr uint64_t k_ulDefaultUniverseId = 1;
    static constexpr double k_dCheckIntervalSeconds = 2.0;
    static constexpr float k_flWallTolerance = 0.08f;     ///< Metres.
    static constexpr float k_flDefaultWallHeight = 2.43f; ///< Metres.
    static constexpr char k_pchFileName[] = "driver_halden.vrchap";

    /// The file lies in sFolder; the properties are those of the headset's container.
    CGuardianPlayArea(const IHaldenSession& session, vr::IVRProperties* pProperties,
                      vr::PropertyContainerHandle_t ulHeadset, const std::string& sFolder);

    /// Names the file to the server, writes it whatever was stored, and writes the visibility.
    /// Without a usable guardian the universe is the default one.
    void Activate(double dNowSeconds);

    /// Once a frame, common clock: the guardian every two seconds, the visibility every time;
    /// both only while the session is ready.
    void RunFrame(double dNowSeconds);

    /// Unless forced, writes only when the guardian changed. False when the guardian could not be
    /// read (unless forced), could not be made into a room, or the file could not be written.
    bool UpdateChaperoneFromGuardian(bool bForced);
    bool UpdateGuardianVisibility(bool bForced);

    const std::string& GetFilePath() const { return m_sFilePath; }
    const GuardianData_t& GetWritten() const { return m_written; }

    /// The id of a guardian: the same for the same boundaries on every machine, another for any
    /// change of a point or a dimension.
    static uint64_t ComputeUniverseId(const GuardianBoundary_t& playArea,
                                      const GuardianBoundary_t& outer);

    /// The play-area file's root object for this guardian; without a valid one, a standing square
    /// of 1 m around the origin. None for a guardian with a value that is not a finite number,
    /// which the file cannot hold.
    static std::optional<Json::Value> BuildChaperoneJson(const GuardianData_t& guardian,
                                                         const std::string& sTime);

private:
    struct Query_t {
        bool bSucceeded = false;
        bool bValid = false;
        GuardianBoundary_t boundary;
    };

    Query_t QueryBoundary(uint32_t unBoundaryType) const;
    bool WriteFile(const GuardianData_t& guardian);

    const IHaldenSession& m_session;
    vr::CPropertyAccessor m_properties;
    vr::PropertyContainerHandle_t m_ulHeadset;
    std::string m_sFilePath;

    GuardianData_t m_written;
    bool m_bVisible = false;
    double m_dNextCheckSeconds = 0;
};
