#pragma once

#include "appcore/system/systemcontext.h"

/// How much of each half angle of the field of view is left, from 0.5 to 1.
struct FovScale_t {
    float flOuter = 1;
    float flInner = 1;
    float flUpper = 1;
    float flLower = 1;
};

/// The settings as this process's application has them. Made for one operation; nothing allocates.
class CApplicationSettings {
public:
    explicit CApplicationSettings(const SystemContext_t& context);

    /// The name of its own section; empty while the server knows no key for the process.
    const char* GetKey() const { return m_key.data(); }

    /// Where the process's entry was among the server's applications; nothing without one.
    std::optional<uint32_t> GetApplicationIndex() const { return m_unApplicationIndex; }

    /// Nothing when the user has not narrowed the field of view.
    std::optional<FovScale_t> ReadFovScaleSettings() const;

    /// What multiplies the number of pixels.
    float ReadResolutionScale() const;

    /// What multiplies distances, so that the world appears at the size that the user chose.
    float ReadWorldScaleFactor() const;

private:
    /// 0 when it is not set.
    int32_t ReadInt32(const char* pchKey) const;
    std::optional<float> ReadFovFactor(const char* pchKey) const;

    std::optional<uint32_t> m_unApplicationIndex;
    AppKeyBuffer_t m_key{};
    vr::IVRSettings* m_pSettings = nullptr; ///< Null without a key.
};
