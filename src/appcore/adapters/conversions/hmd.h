#pragma once

#include "tandril/legacy/systemrecords.h"
#include "tandril/system.h"

namespace vr::adapters {

void GetEyeOutputViewport_002(EVREye eEye, int32_t nUnused, uint32_t* punX, uint32_t* punY,
                              uint32_t* punWidth, uint32_t* punHeight);
HmdMatrix44_t GetEyeToHeadMatrix44(EVREye eEye);

/// In the seated space. No seconds at all mean the moment when the next frame is seen.
bool GetHeadPose(float flSecondsFromNow, HmdMatrix34_t* pPose, ETrackingResult* peResult);

bool GetCurrentHeadPose(HmdMatrix34_t* pPose);

/// The view matrices; the identity while the head has no pose.
bool GetEyeMatrices(float flSecondsFromNow, HmdMatrix44_t* pLeft, HmdMatrix44_t* pRight,
                    ETrackingResult* peResult);

void GetStandingTrackingPoses(float flSecondsFromNow, TrackedDevicePose_t* pPoses,
                              uint32_t unCount);
HmdMatrix34_t GetIdentityTransform();
bool WillDriftInYaw();
uint32_t GetTrackingSystemName(char* pchBuffer, uint32_t unBufferSize);
uint32_t GetSerialNumber(char* pchBuffer, uint32_t unBufferSize);

/// In metres.
float GetUserIpd();

void GetTrackedDeviceInfo(TrackedDeviceInfo_t* pInfos, uint32_t unCount);

} // namespace vr::adapters
