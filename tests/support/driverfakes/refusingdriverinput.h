/*
 * Answers every call with one of two errors fixed at construction: one for the calls that create a
 * component, the other for those that update one. Having two values lets a test tell from the
 * error alone which kind of call was refused. The calls look at none of their arguments and write
 * no handle, so a caller's handle variable keeps its earlier value. There is no state beyond the
 * two errors, and calls may come in any order.
 */
#pragma once

#include "tandril/driverinput.h"

/// The server's input interface, which refuses to create any component with one error and to
/// update one with another. A test's input overrides the kinds of component it keeps.
class CRefusingDriverInput : public vr::IVRDriverInput {
public:
    // The values are stored unchecked and handed back as they are, so a test that passes the
    // success value for updates gets an input that creates nothing yet accepts each update.
    CRefusingDriverInput(vr::EVRInputError eCreateRefusal, vr::EVRInputError eUpdateRefusal)
        : m_eCreateRefusal(eCreateRefusal), m_eUpdateRefusal(eUpdateRefusal) {}

    vr::EVRInputError CreateBooleanComponent(vr::PropertyContainerHandle_t, const char*,
                                             vr::VRInputComponentHandle_t*) override {
        // The handle behind the last parameter is not set; a driver has to go by the error and not
        // by the handle.
        return m_eCreateRefusal;
    }
    vr::EVRInputError UpdateBooleanComponent(vr::VRInputComponentHandle_t, bool, double) override {
        // The answer is the same for a handle that was never created, since no handles are
        // recorded here.
        return m_eUpdateRefusal;
    }
    vr::EVRInputError CreateScalarComponent(vr::PropertyContainerHandle_t, const char*,
                                            vr::VRInputComponentHandle_t*, vr::EVRScalarType,
                                            vr::EVRScalarUnits) override {
        return m_eCreateRefusal;
    }
    vr::EVRInputError UpdateScalarComponent(vr::VRInputComponentHandle_t, float, double) override {
        return m_eUpdateRefusal;
    }
    vr::EVRInputError CreateHapticComponent(vr::PropertyContainerHandle_t, const char*,
                                            vr::VRInputComponentHandle_t*) override {
        // Haptics have a create call but no update call here, so only the creation error applies
        // to them.
        return m_eCreateRefusal;
    }
    vr::EVRInputError CreateSkeletonComponent(vr::PropertyContainerHandle_t, const char*,
                                              const char*, const char*,
                                              vr::EVRSkeletalTrackingLevel,
                                              const vr::VRBoneTransform_t*, uint32_t,
                                              vr::VRInputComponentHandle_t*) override {
        return m_eCreateRefusal;
    }
    vr::EVRInputError UpdateSkeletonComponent(vr::VRInputComponentHandle_t,
                                              vr::EVRSkeletalMotionRange,
                                              const vr::VRBoneTransform_t*, uint32_t) override {
        return m_eUpdateRefusal;
    }
    vr::EVRInputError CreatePoseComponent(vr::PropertyContainerHandle_t, const char*,
                                          vr::VRInputComponentHandle_t*) override {
        return m_eCreateRefusal;
    }
    vr::EVRInputError UpdatePoseComponent(vr::VRInputComponentHandle_t, const vr::HmdMatrix34_t*,
                                          double) override {
        return m_eUpdateRefusal;
    }
    vr::EVRInputError CreateEyeTrackingComponent(vr::PropertyContainerHandle_t, const char*,
                                                 vr::VRInputComponentHandle_t*) override {
        return m_eCreateRefusal;
    }
    vr::EVRInputError UpdateEyeTrackingComponent(vr::VRInputComponentHandle_t,
                                                 const vr::EyeTrackingData_t*, double) override {
        return m_eUpdateRefusal;
    }

private:
    // Returned by each Create call; an override that keeps a component returns its own result
    // instead.
    vr::EVRInputError m_eCreateRefusal;
    vr::EVRInputError m_eUpdateRefusal;
};
