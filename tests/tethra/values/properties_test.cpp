/*
 * Checks how device descriptions, status records and client ids become property writes on the
 * host. A fake property store records each write with its property, type tag and bytes, and the
 * tests compare order, selection and content. Presence bits choose the fields, a generic device
 * type suppresses a description's writes, and an invalid container suppresses both writing and
 * logging. A log capture shows that description fields are logged even when they are not written.
 */
#include "tethra/driver_tethra/link/trldeviceproperties.h"

#include "support/logcapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One write as the host would see it. The bytes are a copy, since the caller's buffer need not
// outlive the call.
struct Written_t {
    vr::ETrackedDeviceProperty eProperty;
    vr::PropertyTypeTag unTag;
    std::vector<std::byte> value;
};

/// Keeps every write in order, one record per call.
class CWrittenProperties final : public vr::IVRProperties {
public:
    vr::ETrackedPropertyError ReadPropertyBatch(vr::PropertyContainerHandle_t, vr::PropertyRead_t*,
                                                uint32_t) override {
        return vr::TrackedProp_InvalidOperation;
    }
    vr::ETrackedPropertyError WritePropertyBatch(vr::PropertyContainerHandle_t ulContainer,
                                                 vr::PropertyWrite_t* pBatch,
                                                 uint32_t unCount) override {
        // Each property has to come in a batch of its own. Only the first entry is recorded, so a
        // larger batch must fail here and not lose writes silently.
        EXPECT_EQ(unCount, 1u);
        EXPECT_EQ(ulContainer, k_ulContainer);
        const auto* pBytes = static_cast<const std::byte*>(pBatch->pBuffer);
        writes.push_back(
            {pBatch->eProperty, pBatch->unTag, {pBytes, pBytes + pBatch->unBufferSize}});
        return vr::TrackedProp_Success;
    }
    const char* GetPropertyErrorName(vr::ETrackedPropertyError) override { return ""; }
    vr::PropertyContainerHandle_t
    DeviceIndexToPropertyContainer(vr::TrackedDeviceIndex_t) override {
        return k_ulContainer;
    }
    bool OpensExistingContainers() override { return false; }

    // The properties in the order written, duplicates included, so that one comparison checks both
    // selection and order.
    std::vector<vr::ETrackedDeviceProperty> Properties() const {
        std::vector<vr::ETrackedDeviceProperty> properties;
        for (const Written_t& write : writes)
            properties.push_back(write.eProperty);
        return properties;
    }

    static constexpr vr::PropertyContainerHandle_t k_ulContainer =
        vr::MakeContainerHandle(vr::ContainerKind_TrackedDevice, 3);
    std::vector<Written_t> writes;
};

// Only four texts and the angle are filled in; the other texts stay empty. The mask is independent
// of that, so a field can be present and empty, or filled and absent.
TRLStaticProps Description(uint32_t unMask, const char* pchDeviceType) {
    TRLStaticProps description{};
    description.unPresenceMask = unMask;
    std::strcpy(description.trackingSystemName.data(), "tethra");
    std::strcpy(description.serialNumber.data(), "SER-9");
    std::strcpy(description.modelNumber.data(), "Model 7");
    std::strcpy(description.deviceType.data(), pchDeviceType);
    description.flLaserMouseHmdAngleDegrees = 30;
    return description;
}

} // namespace

TEST(DeviceProperties, APresentFieldIsWrittenInTableOrderUnlessTheDeviceIsGeneric) {
    struct Case_t {
        uint32_t unMask;
        const char* pchDeviceType;
        std::vector<vr::ETrackedDeviceProperty> written;
    };
    // Bits follow the order of the description's fields. 0x289 has bits 0, 3, 7 and 9: tracking
    // system, model number, angle and device type. The full mask has ten bits but gives nine
    // writes, because the serial number is logged and not written.
    const Case_t cases[] = {
        {0x3ff,
         "maker_headset",
         {vr::Prop_TrackingSystemName_String, vr::Prop_ManufacturerName_String,
          vr::Prop_ModelNumber_String, vr::Prop_RenderModelName_String,
          vr::Prop_ResourceRoot_String, vr::Prop_InputProfilePath_String,
          k_eTRLLaserMouseAngleProperty, vr::Prop_ControllerType_String,
          vr::Prop_RegisteredDeviceType_String}},
        {0x289,
         "maker_headset",
         {vr::Prop_TrackingSystemName_String, vr::Prop_ModelNumber_String,
          k_eTRLLaserMouseAngleProperty, vr::Prop_RegisteredDeviceType_String}},
        {0x3ff, "generic", {}},
        {0, "maker_headset", {}},
    };
    for (const Case_t& test : cases) {
        SCOPED_TRACE(testing::Message() << test.unMask << " " << test.pchDeviceType);
        // A new capture and a new store for each case, so lines and writes from an earlier case
        // cannot satisfy this one.
        support::CLogCapture log;
        CWrittenProperties properties;
        TRLApplyDeviceDescription(properties, CWrittenProperties::k_ulContainer,
                                  Description(test.unMask, test.pchDeviceType));
        EXPECT_EQ(properties.Properties(), test.written);
        // The log shows the fields whether written or not.
        for (const char* pchLine :
             {"SerialNumber SER-9\n", "TrackingSystemName tethra\n", "ManufacturerName \n",
              "ModelNumber Model 7\n", "RenderModelName \n", "ResourceRoot \n",
              "InputProfilePath \n", "LaserMouseHmdAngleDegrees 30.000000\n", "DeviceType "})
            EXPECT_TRUE(log.Contains(pchLine)) << pchLine;
    }
    // Strings go with their zero; the angle as a float.
    CWrittenProperties properties;
    TRLApplyDeviceDescription(properties, CWrittenProperties::k_ulContainer,
                              Description(0x289, "x"));
    ASSERT_EQ(properties.writes.size(), 4u);
    // Entry 1 is the model number, second in the order for 0x289. Its 7 characters and the
    // terminator make 8 bytes.
    EXPECT_EQ(properties.writes[1].value.size(), std::strlen("Model 7") + 1);
    EXPECT_EQ(properties.writes[1].unTag, vr::k_unStringPropertyTag);
    EXPECT_EQ(properties.writes[2].unTag, vr::k_unFloatPropertyTag);
}

TEST(DeviceProperties, StatusWritesOnlyThePresentFieldsAndTheClientIdOnlyWhenFlagged) {
    CWrittenProperties properties;
    // The arguments are presence mask, value bits and battery level. 0x21 has bits 0 and 5, which
    // select the battery-status flag and the level; value bit 0 makes the flag true.
    TRLApplyDeviceStatus(properties, CWrittenProperties::k_ulContainer, {0x21, 0x1, 0.5f});
    ASSERT_EQ(properties.Properties(), (std::vector{vr::Prop_DeviceProvidesBatteryStatus_Bool,
                                                    vr::Prop_DeviceBatteryPercentage_Float}));
    EXPECT_EQ(properties.writes[0].value, std::vector{std::byte{1}});
    float flLevel = 0;
    // Copied out with memcpy because the recorded value is a plain byte array with no float in it.
    std::memcpy(&flLevel, properties.writes[1].value.data(), sizeof(flLevel));
    EXPECT_EQ(flLevel, 0.5f);

    properties.writes.clear();
    // 0x1c has bits 2, 3 and 4. A flag's value sits at the same position as its presence bit, so
    // 0x08 sets only bit 3: charging is written as false and can-power-off as true. A present flag
    // that is false is still written.
    TRLApplyDeviceStatus(properties, CWrittenProperties::k_ulContainer, {0x1c, 0x08, 0});
    EXPECT_EQ(properties.Properties(),
              (std::vector{vr::Prop_DeviceIsCharging_Bool, vr::Prop_DeviceCanPowerOff_Bool,
                           k_eTRLPowerFlagProperty}));
    EXPECT_EQ(properties.writes[0].value, std::vector{std::byte{0}});
    EXPECT_EQ(properties.writes[1].value, std::vector{std::byte{1}});

    properties.writes.clear();
    // With the flags at 0 the id must not be written, even though the record holds one.
    TRLClientIdRecord_t record{0, {}};
    // Every byte differs, so a shifted or reordered copy would show in the comparison below.
    const uint64_t unId = 0x1122334455667788ull;
    std::memcpy(record.id.data(), &unId, sizeof(unId));
    TRLApplyClientId(properties, CWrittenProperties::k_ulContainer, record);
    EXPECT_TRUE(properties.writes.empty());
    record.unFlags = 1;
    TRLApplyClientId(properties, CWrittenProperties::k_ulContainer, record);
    ASSERT_EQ(properties.Properties(), std::vector{vr::Prop_QuarnRemoteClientID_Uint64});
    uint64_t unWritten = 0;
    std::memcpy(&unWritten, properties.writes[0].value.data(), sizeof(unWritten));
    EXPECT_EQ(unWritten, unId);

    // Without a container nothing is written or logged.
    support::CLogCapture log;
    properties.writes.clear();
    // The same status gave two writes at the start of this test; only the container differs now.
    TRLApplyDeviceStatus(properties, vr::k_ulInvalidPropertyContainer, {0x21, 0x1, 0.5f});
    TRLApplyDeviceDescription(properties, vr::k_ulInvalidPropertyContainer,
                              Description(0x3ff, "x"));
    EXPECT_TRUE(properties.writes.empty());
    EXPECT_FALSE(log.Contains("SerialNumber"));
}
