/*
 * Makes the bytes that a headset would send and feeds them to devices through a fake session. A
 * test builds a record or description, passes it in with Receive or ReceiveValue, then looks at
 * the properties, the input components or what the session has recorded. These lookups go through
 * the device's property container, so they work for the devices that the fixture's constructor has
 * created.
 */
#pragma once

// Builders of the headset's records and a fixture that gives the devices a session whose
// properties and paths are the server's own.

#include "fakes/fakedevicesession.h"

#include "tethra/driver_tethra/devices/trlheadsetvalues.h"

#include "support/logcapture.h"
#include "support/paths/pathsystem.h"

#include "tandril/propertyaccessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace devicetest {

// Gives a record that is valid as it stands, with head and both hands tracked, so that a test
// changes only the field it is about.
inline TRLTrackingRecord_t TrackingRecord(uint32_t unFrameId, uint8_t unRepeat = 0) {
    TRLTrackingRecord_t record{};
    const TRLRecordHeader_t header = {TRLRecordClass_Session, TRLRecordType_Tracking, 0,
                                      TRLTrackingRecord_t::k_usMinLength, 0};
    // The record holds its header as raw bytes, so the typed header is copied in and not assigned.
    std::memcpy(record.header.data(), &header, sizeof(header));
    record.unProtocolVersion = TRLTrackingRecord_t::k_unProtocolVersion;
    record.unRepeat = unRepeat;
    record.unFrameId = unFrameId;
    record.unFeatureLevel = 6;
    for (TRLPoseRecord_t* pPose : {&record.headPose, &record.handPoses[0], &record.handPoses[1]}) {
        pPose->orientation = {1, 0, 0, 0};
        pPose->driverFromHeadRotation = {1, 0, 0, 0};
        pPose->unState = TRLPoseState_Valid;
        pPose->usTrackingResult = vr::TrackingResult_Running_OK;
    }
    return record;
}

// Lays out a device's static description as bytes. The mask names the strings that are present, so
// the controller type is marked only when one is given.
inline std::vector<std::byte> Description(const char* pchModel, const char* pchSerial,
                                          const char* pchControllerType = nullptr,
                                          std::optional<uint8_t> kind = std::nullopt) {
    TRLStaticProps props{};
    props.unPresenceMask = (1u << TRLDescription_SerialNumber) | (1u << TRLDescription_ModelNumber);
    // strncpy writes no terminator when the text fills the room; leaving out the last byte of the
    // zeroed array keeps one there.
    std::strncpy(props.modelNumber.data(), pchModel, props.modelNumber.size() - 1);
    std::strncpy(props.serialNumber.data(), pchSerial, props.serialNumber.size() - 1);
    if (pchControllerType) {
        props.unPresenceMask |= 1u << TRLDescription_ControllerType;
        std::strncpy(props.controllerType.data(), pchControllerType,
                     props.controllerType.size() - 1);
    }
    std::vector<std::byte> bytes(sizeof(props));
    std::memcpy(bytes.data(), &props, sizeof(props));
    // The kind is one extra byte behind the struct. Without it the value is exactly as long as the
    // struct.
    if (kind)
        bytes.push_back(static_cast<std::byte>(*kind));
    return bytes;
}

/// A session with the server's property and path managers; devices 0 to 4 have containers.
class DeviceTest : public support::PathSystem {
protected:
    DeviceTest() {
        for (vr::TrackedDeviceIndex_t unDevice = 0; unDevice < 5; ++unDevice)
            CreateDevice(unDevice);
    }

    vr::PropertyContainerHandle_t Container(vr::TrackedDeviceIndex_t unDevice) {
        return m_propertyManager.DeviceIndexToPropertyContainer(unDevice);
    }
    std::string StringProperty(vr::TrackedDeviceIndex_t unDevice,
                               vr::ETrackedDeviceProperty eProperty) {
        return m_properties.GetStringProperty(Container(unDevice), eProperty);
    }
    void Receive(ValueTransportID unId, const std::vector<std::byte>& value) {
        session.Receive(unId, value.data(), value.size());
    }
    template <class T>
    void ReceiveValue(ValueTransportID unId, const T& value) {
        // Sends the object's own bytes, so T has to be a plain struct or number without pointers
        // or padding that matters.
        session.Receive(unId, &value, sizeof(value));
    }
    const fakes::CInput::Component_t* Component(vr::TrackedDeviceIndex_t unDevice,
                                                const std::string& sName) {
        return session.input.Find(Container(unDevice), sName);
    }

    // Declared before the session, so it already captures while the session is built and until it
    // has been destroyed.
    support::CLogCapture log;
    fakes::CDeviceSession session{m_propertyManager, m_pathManager};
};

} // namespace devicetest
