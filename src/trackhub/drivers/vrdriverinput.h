/*
 * Passes a driver's input component calls to the server's input side, with the driver's number put
 * in front. Each public method names the matching IDriverInputServer operation and hands its
 * arguments to the private Forward, which looks the input server up and makes the call. A driver
 * creates a component in a property container, gets a handle through the out pointer and names
 * that handle in later updates. No component is recorded here; the object holds just the server
 * and the number.
 */
#pragma once

#include "tandril/internal/driverinputinternal.h"
#include "trackhub/drivers/driverinputserver.h"
#include "trackhub/drivers/driverserver.h"

/// One driver's way to the input server.
class CVRDriverInputLatest final : public vr::IVRDriverInput, public vr::IVRDriverInputInternal {
public:
    // Nothing is asked of the server yet, so this can run before there is an input server.
    CVRDriverInputLatest(IDriverServer& server, uint32_t unDriver)
        : m_server(server), m_unDriver(unDriver) {}

    // If there is no input server, *pulComponent stays as it was, so the caller has to look at the
    // returned error before using the handle.
    vr::EVRInputError CreateBooleanComponent(vr::PropertyContainerHandle_t ulContainer,
                                             const char* pchName,
                                             vr::VRInputComponentHandle_t* pulComponent) override {
        return Forward(&IDriverInputServer::CreateBooleanComponent, ulContainer, pchName,
                       pulComponent);
    }
    // For driver 3, a call with handle h and true becomes UpdateBooleanComponent(3, h, true,
    // flTimeOffset) on the input server.
    vr::EVRInputError UpdateBooleanComponent(vr::VRInputComponentHandle_t ulComponent, bool bValue,
                                             double flTimeOffset) override {
        return Forward(&IDriverInputServer::UpdateBooleanComponent, ulComponent, bValue,
                       flTimeOffset);
    }
    // The out pointer comes before the type and units. The order has to match the server's
    // operation, since Forward passes arguments by position.
    vr::EVRInputError CreateScalarComponent(vr::PropertyContainerHandle_t ulContainer,
                                            const char* pchName,
                                            vr::VRInputComponentHandle_t* pulComponent,
                                            vr::EVRScalarType eType,
                                            vr::EVRScalarUnits eUnits) override {
        return Forward(&IDriverInputServer::CreateScalarComponent, ulContainer, pchName,
                       pulComponent, eType, eUnits);
    }
    vr::EVRInputError UpdateScalarComponent(vr::VRInputComponentHandle_t ulComponent, float flValue,
                                            double flTimeOffset) override {
        return Forward(&IDriverInputServer::UpdateScalarComponent, ulComponent, flValue,
                       flTimeOffset);
    }
    vr::EVRInputError CreateHapticComponent(vr::PropertyContainerHandle_t ulContainer,
                                            const char* pchName,
                                            vr::VRInputComponentHandle_t* pulComponent) override {
        return Forward(&IDriverInputServer::CreateHapticComponent, ulContainer, pchName,
                       pulComponent);
    }
    // The grip limit goes on as pointer and count. The bones are not copied here, so the caller's
    // array has to last through the call.
    vr::EVRInputError CreateSkeletonComponent(vr::PropertyContainerHandle_t ulContainer,
                                              const char* pchName, const char* pchSkeletonPath,
                                              const char* pchBasePosePath,
                                              vr::EVRSkeletalTrackingLevel eTrackingLevel,
                                              const vr::VRBoneTransform_t* pGripLimit,
                                              uint32_t unGripLimitCount,
                                              vr::VRInputComponentHandle_t* pulComponent) override {
        return Forward(&IDriverInputServer::CreateSkeletonComponent, ulContainer, pchName,
                       pchSkeletonPath, pchBasePosePath, eTrackingLevel, pGripLimit,
                       unGripLimitCount, pulComponent);
    }
    // Unlike the other updates, this one carries no time offset.
    vr::EVRInputError UpdateSkeletonComponent(vr::VRInputComponentHandle_t ulComponent,
                                              vr::EVRSkeletalMotionRange eMotionRange,
                                              const vr::VRBoneTransform_t* pBones,
                                              uint32_t unBoneCount) override {
        return Forward(&IDriverInputServer::UpdateSkeletonComponent, ulComponent, eMotionRange,
                       pBones, unBoneCount);
    }
    vr::EVRInputError CreatePoseComponent(vr::PropertyContainerHandle_t ulContainer,
                                          const char* pchName,
                                          vr::VRInputComponentHandle_t* pulComponent) override {
        return Forward(&IDriverInputServer::CreatePoseComponent, ulContainer, pchName,
                       pulComponent);
    }
    // The matrix is passed by pointer and not read here, so what a null means is up to the
    // server's operation.
    vr::EVRInputError UpdatePoseComponent(vr::VRInputComponentHandle_t ulComponent,
                                          const vr::HmdMatrix34_t* pOffset,
                                          double flTimeOffset) override {
        return Forward(&IDriverInputServer::UpdatePoseComponent, ulComponent, pOffset,
                       flTimeOffset);
    }
    vr::EVRInputError
    CreateEyeTrackingComponent(vr::PropertyContainerHandle_t ulContainer, const char* pchName,
                               vr::VRInputComponentHandle_t* pulComponent) override {
        return Forward(&IDriverInputServer::CreateEyeTrackingComponent, ulContainer, pchName,
                       pulComponent);
    }
    vr::EVRInputError UpdateEyeTrackingComponent(vr::VRInputComponentHandle_t ulComponent,
                                                 const vr::EyeTrackingData_t* pData,
                                                 double flTimeOffset) override {
        return Forward(&IDriverInputServer::UpdateEyeTrackingComponent, ulComponent, pData,
                       flTimeOffset);
    }

private:
    // Arguments are taken by value, which copies handles, numbers and pointers but not what the
    // pointers refer to. An operation fits if it is a member of IDriverInputServer that takes the
    // driver number first and returns an EVRInputError; the type of an overloaded name could not
    // be deduced.
    template <class Operation, class... Args>
    vr::EVRInputError Forward(Operation operation, Args... args) {
        // Looked up on each call, because the server may have no input server at one call and have
        // one at the next.
        IDriverInputServer* pInput = m_server.GetDriverInputServer();
        // Without an input server, creates and updates alike end here with IPCError, and nothing
        // is kept to be sent later.
        return pInput ? (pInput->*operation)(m_unDriver, args...) : vr::VRInputError_IPCError;
    }

    // Has to outlive this object, which keeps a reference.
    IDriverServer& m_server;
    uint32_t m_unDriver;
};
