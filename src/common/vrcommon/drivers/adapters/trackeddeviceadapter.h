#pragma once

#include "tandril/drivercontext.h"
#include "tandril/driverdevice.h"
#include "vrcommon/drivers/adapters/interfaceversionset.h"

#include <memory>
#include <string>

/// A driver's device with the operations of the newest version, whichever the driver implements.
class CTrackedDeviceServerDriverAdapter : public vr::ITrackedDeviceServerDriver {
public:
    virtual ~CTrackedDeviceServerDriverAdapter() = default;

    /// The object as the driver announced it.
    virtual void* GetDriverObject() = 0;

    /// False unless the device is of a version that tells these itself. Either may be null.
    virtual bool GetLegacySerialAndClass(std::string* psSerial,
                                         vr::ETrackedDeviceClass* peClass) = 0;
};

/// Null when the driver's highest device version has no adapter.
std::unique_ptr<CTrackedDeviceServerDriverAdapter>
CreateTrackedDeviceAdapter(void* pDriverObject, vr::IVRDriverContext& context,
                           const InterfaceVersionSet_t& versions);
