#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One display of the desktop. A headset in direct mode is none.
struct DisplayRecord_t {
    std::string sName;
    std::string sAdapterDescription;
    std::string sDriverVersion;
    int32_t nLeft = 0; ///< The desktop rectangle, in pixels.
    int32_t nTop = 0;
    int32_t nRight = 0;
    int32_t nBottom = 0;
    bool bPrimary = false;
    bool bHmd = false; ///< The headset's window covers exactly this display.
    /// Monitors that show this same part of the desktop: more than one mirror each other.
    uint32_t unMonitorCount = 1;
};

/// The displays as they were when the object was made; none without a desktop.
class CDisplayInfo {
public:
    /// Asks the interface context where the headset's window lies.
    CDisplayInfo();

    int32_t GetDisplayCount() const { return static_cast<int32_t>(m_displays.size()); }

    /// Null when there is no such display.
    const DisplayRecord_t* GetDisplay(int32_t nIndex) const;

    /// -1, and empty, when the headset is not on the desktop.
    int32_t GetHmdDisplayIndex() const;
    std::string GetHmdAdapterDriverVersion() const;

private:
    std::vector<DisplayRecord_t> m_displays;
};

/// The process's own, made on first use.
const CDisplayInfo& GetDisplayInfo();
