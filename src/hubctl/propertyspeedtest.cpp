/*
 * Times inserting, rewriting and reading random properties in one property container, and checks
 * what the reads report. RunPropertySpeedTest sets up the namespace, then Init creates the
 * container and draws the properties, and Run must come after it because it uses both. Failed
 * calls end the timing they occur in, while reads that merely mismatch are counted and make the
 * test fail at the end.
 */
#include "hubctl/speedtests.h"

#include "vrcommon/names/enumnames.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/process.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

using namespace vr;

namespace {

constexpr uint32_t k_unProperties = 200;
constexpr uint32_t k_unRepeats = 100000;
// Also the size of the buffer in Read, so a kind with a larger value needs this raised.
constexpr uint32_t k_unLargestValue = 300;

/// One without a tag is never written; one with a tag and no size is written as an error.
constexpr struct {
    // Zero gives an empty value, which Write and Read treat as an error rather than data.
    uint32_t unSize;
    PropertyTypeTag unTag;
} k_kinds[] = {
    {0, k_unUint64PropertyTag},
    {1, k_unBoolPropertyTag},
    {4, k_unFloatPropertyTag},
    {8, k_unUint64PropertyTag},
    {72, k_unInputValuePropertyTag},
    {104, k_unActionPropertyTag},
    {k_unLargestValue, k_unStringPropertyTag},
    {1, k_unBoolPropertyTag},
    {4, k_unFloatPropertyTag},
    {8, k_unUint64PropertyTag},
    {0, k_unInvalidPropertyTag},
};

struct TestProperty_t {
    ETrackedDeviceProperty eId;
    PropertyTypeTag unTag;
    std::vector<uint8_t> value;
};

class CPropertySpeedTest {
public:
    bool Init() {
        if (!m_manager.Init() || m_manager.CreateSharedContainer(m_ulContainer)) {
            printf("Could not create property container 0x%llx\n",
                   static_cast<unsigned long long>(m_ulContainer));
            return false;
        }
        // Repeats until there are 200 distinct ids. A duplicate id is dropped along with its
        // value, since two properties with one id would overwrite each other and Read would
        // compare against the wrong one.
        for (std::set<uint32_t> ids; ids.size() < k_unProperties;) {
            // A kind listed twice is drawn about twice as often: the 8-byte one fills 2 of the 11
            // entries.
            const auto& kind = k_kinds[m_random() % std::size(k_kinds)];
            TestProperty_t property{static_cast<ETrackedDeviceProperty>(m_random()), kind.unTag,
                                    std::vector<uint8_t>(kind.unSize)};
            // Passed by reference, since generate would otherwise advance a copy of the generator.
            // A byte keeps the low eight bits of its draw.
            std::ranges::generate(property.value, std::ref(m_random));
            if (ids.insert(property.eId).second)
                m_properties.push_back(std::move(property));
        }
        return true;
    }

    /// False when a step failed or a read gave what was not written.
    bool Run() {
        printf("Running property speed test with %u props\n", k_unProperties);
        // Goes through the properties in order, so that the random picks below find them written.
        bool bPassed = Time("Inserting", k_unProperties,
                            [this](uint32_t i) { return Write(m_properties[i]); });
        const std::string sRepeats = " " + std::to_string(k_unRepeats) + " times";
        // The &= does not short-circuit, so rewriting and reading are still timed after an earlier
        // failure.
        bPassed &=
            Time("Rewriting" + sRepeats, k_unRepeats, [this](uint32_t) { return Write(Pick()); });
        bPassed &=
            Time("Reading" + sRepeats, k_unRepeats, [this](uint32_t) { return Read(Pick()); });
        if (m_unReadFailures > 0)
            printf("!!! There were %u read failures\n", m_unReadFailures);
        return bPassed && m_unReadFailures == 0;
    }

private:
    /// False when a step failed, which ends the steps.
    template <typename Step>
    static bool Time(const std::string& sWhat, uint32_t unCount, Step step) {
        const int64_t nStart = GetTicks();
        bool bPassed = true;
        // The assignment in the condition ends the loop at the first step that returns false.
        for (uint32_t i = 0; i < unCount && (bPassed = step(i)); ++i) {
        }
        const int64_t nTicks = GetTicks() - nStart;
        // For example, 0.05 seconds for 100000 steps prints an average of 0.5 microseconds.
        printf("%s took %lf seconds (%llu ticks): %lf microsecond average\n", sWhat.c_str(),
               TicksToSeconds(nTicks), static_cast<unsigned long long>(nTicks),
               TicksToSeconds(nTicks) * 1e6 / unCount);
        return bPassed;
    }

    // Needs the full set from Init, because the index is taken modulo k_unProperties and not the
    // vector's size.
    const TestProperty_t& Pick() { return m_properties[m_random() % k_unProperties]; }

    // An empty value is stored as an error that Read later expects back. An invalid tag skips the
    // call and counts as success, so that id stays unknown to the container. Otherwise both the
    // batch result and the property's own error must be zero.
    bool Write(const TestProperty_t& property) {
        PropertyWrite_t write{.eProperty = property.eId,
                              .eWriteType = property.value.empty() ? PropertyWrite_SetError
                                                                   : PropertyWrite_Set,
                              .eSetError = TrackedProp_ValueNotProvidedByDevice,
                              .pBuffer = property.value.data(),
                              .unBufferSize = static_cast<uint32_t>(property.value.size()),
                              .unTag = property.unTag};
        if (property.unTag == k_unInvalidPropertyTag ||
            (!m_manager.WritePropertyBatch(m_ulContainer, &write, 1) && !write.eError))
            return true;
        printf("Failed to write prop. What?\n");
        return false;
    }

    // Returns false only when the batch call itself fails, which ends the timing. A wrong error or
    // size is counted, and the reads go on.
    bool Read(const TestProperty_t& property) {
        uint8_t buffer[k_unLargestValue];
        PropertyRead_t read{property.eId, buffer, sizeof(buffer)};
        if (m_manager.ReadPropertyBatch(m_ulContainer, &read, 1)) {
            printf("Failed to read prop. What?\n");
            return false;
        }
        // A property that was never written must be unknown, and one written as an error must give
        // that same error. This matters for empty values only; the others are compared by size.
        const ETrackedPropertyError eExpected = property.unTag == k_unInvalidPropertyTag
                                                    ? TrackedProp_UnknownProperty
                                                    : TrackedProp_ValueNotProvidedByDevice;
        if (property.value.empty() && read.eError != eExpected) {
            printf("Got error %s instead of %s for %u\n",
                   ETrackedPropertyErrorToString(read.eError),
                   ETrackedPropertyErrorToString(eExpected), property.eId);
            ++m_unReadFailures;
        } else if (!property.value.empty() && read.unRequiredSize != property.value.size()) {
            printf("Got %u bytes instead of %zu for %u\n", read.unRequiredSize,
                   property.value.size(), property.eId);
            ++m_unReadFailures;
        }
        return true;
    }

    const PropertyContainerHandle_t m_ulContainer = ProcessGetCurrentId() | 0xDEADBEEF;
    CPropertyManager m_manager;
    // Seeded by the process id, so the draws differ between processes. The property set and the
    // later picks come from this one sequence.
    std::minstd_rand m_random{ProcessGetCurrentId()};
    std::vector<TestProperty_t> m_properties;
    // Tested after the timings, because a mismatch does not make Read return false.
    uint32_t m_unReadFailures = 0;
};

} // namespace

bool RunPropertySpeedTest() {
    // Comes before Init, so that the container is created in the namespace meant for this process.
    InitSharedResourceNamespaceForWatchdog();
    CPropertySpeedTest test;
    return test.Init() && test.Run();
}
