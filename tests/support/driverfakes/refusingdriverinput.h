#pragma once

#include "tandril/driverinput.h"

/// The server's input interface, which refuses every call with one error. A test's input
/// overrides the kinds of component it keeps.
class CRefusingDriverInput : public vr::IVRDriverInput {
public:
    explicit CRefusingDriverInput(vr::EVRInputError eRefusal) : m_eRefusal(eRefusal) {}

    vr::EVRInputError CreateBooleanComponent(vr::PropertyContainerHandle_t, const char*,
                                             vr::VRInputComponentHandle_t*) override {
        return m_eRefusal;
    }
    vr::EVRInputError UpdateBooleanComponent(vr::VRInputComponentHandle_t, bool, double) override {
        return m_eRefusal;
    }
    vr::EVRInputError CreateScalarComponent(vr::PropertyContainerHandle_t, const char*,
                                            vr::VRInputComponentHandle_t*, vr::EVRScalarType,
                                            vr::EVRScalarUnits) override {
        return m_eRefusal;
    }
    vr::EVRInputError UpdateScalarComponent(vr::VRInputComponentHandle_t, float, double) override {
        return m_eRefusal;
    }
    vr::EVRInputError CreateHapticComponent(vr::PropertyContainerHandle_t, const char*,
                                            vr::VRInputComponentHandle_t*) override {
        return m_eRefusal;
    }
    vr::EVRInputError CreateSkeletonComponent(vr::PropertyContainerHandle_t, const char*,
                                              const char*, const char*,
                                              vr::EVRSkeletalTrackingLevel,
                                              const vr::VRBoneTransform_t*, uint32_t,
                                              vr::VRInputComponentHandle_t*) override {
        return m_eRefusal;
    }
    vr::EVRInputError UpdateSkeletonComponent(vr::VRInputComponentHandle_t,
                                              vr::EVRSkeletalMotionRange,
                                              const vr::VRBoneTransform_t*, uint32_t) override {
        return m_eRefusal;
    }
    vr::EVRInputError CreatePoseComponent(vr::PropertyContainerHandle_t, const char*,
                                          vr::VRInputComponentHandle_t*) override {
        return m_eRefusal;
    }
    vr::EVRInputError UpdatePoseComponent(vr::VRInputComponentHandle_t, const vr::HmdMatrix34_t*,
                                          double) override {
        return m_eRefusal;
    }
    vr::EVRInputError CreateEyeTrackingComponent(vr::PropertyContainerHandle_t, const char*,
                                                 vr::VRInputComponentHandle_t*) override {
        return m_eRefusal;
    }
    vr::EVRInputError UpdateEyeTrackingComponent(vr::VRInputComponentHandle_t,
                                                 const vr::EyeTrackingData_t*, double) override {
        return m_eRefusal;
    }

private:
    vr::EVRInputError m_eRefusal;
};
