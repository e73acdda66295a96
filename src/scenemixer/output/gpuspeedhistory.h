#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vr {
class IVRSettings;
}

inline constexpr char k_pchGpuSpeedSection[] = "GpuSpeed";

/// What a measured speed belongs to.
struct GpuIdentity_t {
    std::string sVendor;
    std::string sDriver;

    /// Looks the driver's version up among the desktop's displays.
    static GpuIdentity_t OfAdapter(const std::string& sDescription);
};

/// The newest speeds measured on one GPU and driver, in megapixels a second, kept in the settings.
class CGpuSpeedHistory {
public:
    /// Starts empty when the stored ones are of another GPU, driver or format.
    CGpuSpeedHistory(vr::IVRSettings& settings, GpuIdentity_t gpu);

    /// A measurement that reaches this needs no repeating; 0 when there is no such value.
    int32_t GetThreshold() const;

    /// Makes room for a result, and adds it unless the measurement failed.
    void Add(int32_t nSpeed);
    bool IsEmpty() const { return m_speeds.empty(); }

    /// Stores the speeds, of which there must be one, and gives their mean without the outliers.
    int32_t AverageAndSave();

private:
    bool IsStoredForThisGpu() const;

    vr::IVRSettings& m_settings;
    const GpuIdentity_t m_gpu;
    std::vector<int32_t> m_speeds; ///< Oldest first.
};
