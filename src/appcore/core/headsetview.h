#pragma once

#include "appcore/core/clientidentity.h"
#include "tandril/headsetview.h"

class CClientObjects;
struct HeadsetViewSettings_t;

/// The headset view's values in the compositor's shared block. A system process writes the
/// system's; any other writes an override, and only while it has the scene focus. For any thread.
class CVRHeadsetView final : public vr::IVRHeadsetView {
public:
    CVRHeadsetView(const ClientIdentity_t& identity, CClientObjects& objects)
        : m_identity(identity), m_objects(objects) {}

    void SetHeadsetViewSize(uint32_t unWidth, uint32_t unHeight) override;
    void GetHeadsetViewSize(uint32_t* punWidth, uint32_t* punHeight) override;
    void SetHeadsetViewMode(vr::EHeadsetViewMode eMode) override;
    vr::EHeadsetViewMode GetHeadsetViewMode() override;
    void SetHeadsetViewCropped(bool bCropped) override;
    bool GetHeadsetViewCropped() override;
    float GetHeadsetViewAspectRatio() override;
    void SetHeadsetViewBlendRange(float flStart, float flEnd) override;
    void GetHeadsetViewBlendRange(float* pflStart, float* pflEnd) override;

private:
    HeadsetViewSettings_t Read() const;
    template <class Change>
    void Write(const Change& change);

    const ClientIdentity_t& m_identity;
    CClientObjects& m_objects;
};
