/*
 * Checks when CAutoCenter asks for a recentre and how it reads the headset's proximity sensor. The
 * first test feeds one object a timeline of worn states, since the answer depends on earlier
 * updates. The fixture sets up a path system with a headset device, writes values to its proximity
 * path and compares what IsHeadsetWorn makes of them.
 */
#include "scenemixer/systemlayer/autocenter.h"

#include "support/paths/pathsystem.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/paths/lazypathhandle.h"
#include "vrcommon/sharedstate/inputvalue.h"

#include <gtest/gtest.h>

using namespace vr;

namespace {

TEST(AutoCenter, RecentresOnlyWhenPutOnAfterABreak) {
    struct Step_t {
        bool bWorn;
        double flNow;
        bool bReset;
    };
    // Off for a breath keeps the centre; off for longer than the break, or worn for the first
    // time at all, moves it.
    const Step_t steps[] = {
        {false, 0.0, false},  {true, 0.5, true},    {true, 1.0, false},  {false, 1.5, false},
        {true, 4.0, false},   {true, 9.0, false},   {false, 9.5, false}, {true, 12.5, true},
        {false, 13.0, false}, {false, 20.0, false}, {true, 20.1, true},
    };
    CAutoCenter autoCenter;
    for (const Step_t& step : steps) {
        EXPECT_EQ(autoCenter.Update(step.bWorn, step.flNow), step.bReset)
            << "worn " << step.bWorn << " at " << step.flNow;
    }
}

class HeadsetProximity : public support::PathSystem {
protected:
    HeadsetProximity() {
        // Handles looked up by an earlier test must go, as this fixture brings a path manager of
        // its own.
        CLazyPathHandle::ForgetAll();
        InitInterfaceContext(
            [this](const char* pchVersion) -> void* {
                // The cast comes before the conversion to void*, so that the pointer holds the
                // address of the IVRPaths part, which is what the receiver casts it back to.
                return std::string_view(pchVersion) == IVRPaths_Version
                           ? static_cast<IVRPaths*>(&m_pathManager)
                           : nullptr;
            },
            false);
        m_ulHeadset = CreateDevice(k_unTrackedDeviceIndex_Hmd);
    }
    // The context's lookup captures this fixture, so it has to go before the members do.
    ~HeadsetProximity() override { ClearInterfaceContext(); }

    void WriteProximity(EInputValueType eType, uint8_t unBoolean) const {
        InputValue_t value{};
        value.eType = eType;
        value.unBoolean = unBoolean;
        ASSERT_EQ(m_paths.Set(m_ulHeadset, "/proximity", value), TrackedProp_Success);
    }

    PropertyContainerHandle_t m_ulHeadset = k_ulInvalidPropertyContainer;
};

TEST_F(HeadsetProximity, WornOnlyForACoveredBooleanSensor) {
    EXPECT_FALSE(CAutoCenter::IsHeadsetWorn(m_properties, m_paths)) << "no sensor";

    struct Case_t {
        const char* pchName;
        EInputValueType eType;
        uint8_t unBoolean;
        bool bWorn;
    };
    // The last row keeps the boolean field at 1 and changes the type alone, so the type has to be
    // checked too.
    const Case_t cases[] = {
        {"covered", InputValueType_Boolean, 1, true},
        {"uncovered", InputValueType_Boolean, 0, false},
        {"not a boolean", InputValueType_Scalar, 1, false},
    };
    for (const Case_t& test : cases) {
        WriteProximity(test.eType, test.unBoolean);
        EXPECT_EQ(CAutoCenter::IsHeadsetWorn(m_properties, m_paths), test.bWorn) << test.pchName;
    }

    ASSERT_EQ(m_paths.Erase(m_ulHeadset, "/proximity"), TrackedProp_Success);
    EXPECT_FALSE(CAutoCenter::IsHeadsetWorn(m_properties, m_paths)) << "sensor gone";
    // A bare integer replaces the struct: the path exists and holds a 1, yet that does not count
    // as worn.
    ASSERT_EQ(m_paths.Set(m_ulHeadset, "/proximity", 1), TrackedProp_Success);
    EXPECT_FALSE(CAutoCenter::IsHeadsetWorn(m_properties, m_paths)) << "not an input value";
}

} // namespace
