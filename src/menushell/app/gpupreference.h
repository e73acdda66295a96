#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

/// Which GPU the dashboard captures with. Each of the preferences 0, 1 and 2 is measured by a copy
/// of this program started with "-duplication_gpu_check" and that preference as DRI_PRIME: it
/// reports how many monitors it can capture. The best one is kept per executable path in the
/// registry file, as "GpuPreference=<n>;", and the dashboard itself runs under it. For the main
/// thread.
class CGpuPreference {
public:
    static constexpr int32_t k_nPreferenceCount = 3;
    /// A measurement that failed, which any count beats.
    static constexpr int32_t k_nFailedMeasurement = -1;
    /// Each preference's count; nothing where its child did not answer in time.
    using Results_t = std::array<std::optional<int32_t>, k_nPreferenceCount>;

    explicit CGpuPreference(std::string sExecutablePath)
        : m_sExecutablePath(std::move(sExecutablePath)) {}

    /// Measures every preference and stores the best. True when the best differs from the one
    /// stored before, so that the process must restart to capture with it.
    bool CheckAndStoreBest() const;

    /// Puts this process on the GPU of the stored preference, as each child was put on its own:
    /// DRI_PRIME is set to it. The stored choice holds however the program was started (by the
    /// server, by its own restart or by a person), so this runs before anything here makes a
    /// device, while no other thread reads the environment. With none stored, the DRI_PRIME that
    /// the process inherited stays.
    void RunOnStored() const;

    /// Nothing when no value is stored, or one that is not a preference that we measure.
    std::optional<int32_t> ReadStored() const;
    bool Write(int32_t nPreference) const;

    /// What one child reported. A child that does not answer in time is ended, and tells nothing:
    /// on a busy machine a sound GPU's check may take that long.
    std::optional<int32_t> RunChild(int32_t nPreference) const;

    /// The stored one keeps a tie, and a lower preference wins a tie against a higher one. A
    /// preference that was not measured never wins, and where the stored one was not measured it
    /// stays: nothing is known against it.
    static int32_t ChooseBest(int32_t nStored, const Results_t& results);

    /// "GpuPreference=<n>;"; nothing for any other text, or a preference not measured.
    static std::optional<int32_t> ParseValue(std::string_view svValue);

    /// The registry key of the values, one per executable path.
    static constexpr char k_pchKey[] =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\DirectX\\UserGpuPreferences";

private:
    const std::string m_sExecutablePath;
};
