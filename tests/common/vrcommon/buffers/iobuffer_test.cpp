/*
 * Tests a shared ring buffer that a writer fills and readers empty, within one process and between
 * two. The fixture's Write counts upwards from 1 over the whole test, so the values that Read
 * returns show which numbers were lost, kept or split over two reads. Readers and writers find
 * each other by path, and the creator decides the ring's size. Other tests go through the refused
 * arguments and through a buffer whose creator runs in a child process.
 */
#include "support/paths/pathsystem.h"
#include "vrcommon/buffers/vriobuffer.h"

#include <gmock/gmock.h>

#include <numeric>

using namespace vr;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr const char* k_pchPath = "/sensor/imu";
constexpr EIOBufferMode k_eCreate = IOBufferMode_Create | IOBufferMode_Write;

class IOBuffer : public support::PathSystem {
protected:
    IOBufferHandle_t Open(EIOBufferMode eMode, uint32_t unCount = 4) {
        IOBufferHandle_t ulBuffer;
        EXPECT_EQ(m_buffers.Open(k_pchPath, eMode, sizeof(int32_t), unCount, &ulBuffer), 0);
        return ulBuffer;
    }

    /// Writes the next numbers, counting from 1.
    void Write(IOBufferHandle_t ulBuffer, uint32_t unCount) {
        std::vector<int32_t> numbers(unCount);
        std::iota(numbers.begin(), numbers.end(), m_nWritten + 1);
        m_nWritten += unCount;
        EXPECT_EQ(m_buffers.Write(ulBuffer, numbers.data(), unCount * sizeof(int32_t)), 0);
    }

    std::vector<int32_t> Read(IOBufferHandle_t ulBuffer) {
        // There is room for eight numbers, twice what the ring holds by default, so a shorter
        // result comes from the buffer and not from this array.
        int32_t numbers[8];
        uint32_t unSize;
        EXPECT_EQ(m_buffers.Read(ulBuffer, numbers, sizeof(numbers), &unSize), IOBuffer_Success);
        return {numbers, numbers + unSize / sizeof(int32_t)};
    }

    CVRIOBuffer m_buffers{m_propertyManager};
    int32_t m_nWritten = 0;
};

TEST_F(IOBuffer, AReaderGetsWhatTheRingStillHolds) {
    const auto ulWriter = Open(k_eCreate);
    Write(ulWriter, 1);
    // The reader's count of 1000 is accepted but does not change the ring, which still keeps four
    // numbers.
    const auto ulReader = Open(IOBufferMode_Read, 1000);
    EXPECT_THAT(Read(ulReader), IsEmpty()) << "written while nobody read";

    Write(ulWriter, 3);
    EXPECT_THAT(Read(ulReader), ElementsAre(2, 3, 4));
    Write(ulWriter, 3);
    // One read may return less than what is waiting: 5 comes alone, and 6 and 7 need a second
    // call. A caller that wants everything has to read until nothing comes.
    EXPECT_THAT(Read(ulReader), ElementsAre(5));
    EXPECT_THAT(Read(ulReader), ElementsAre(6, 7));
    Write(ulWriter, 3);
    Write(ulWriter, 10);
    // Thirteen numbers, 8 to 20, went into a ring of four. The reader was overtaken, so it loses 8
    // to 16 and goes on with 17, the oldest still held.
    EXPECT_THAT(Read(ulReader), ElementsAre(17, 18, 19));
    EXPECT_THAT(Read(ulReader), ElementsAre(20));

    EXPECT_TRUE(m_buffers.HasReaders(ulWriter));
    m_buffers.Close(ulReader);
    EXPECT_FALSE(m_buffers.HasReaders(ulWriter));
}

TEST_F(IOBuffer, MisuseIsRefused) {
    const auto ulWriter = Open(k_eCreate);
    // The element size has to match as well as the total: 8 x 2 is refused although it makes the
    // same 16 bytes as 4 x 4. In 32 bits 0x10000 x 0x10001 would wrap to 0x10000, and UINT32_MAX -
    // 8 leaves no room to add more than 8 bytes. The last case shows that the refused calls did
    // not take the path "/new".
    const struct {
        const char* pchPath;
        EIOBufferMode eMode;
        uint32_t unSize, unCount;
        EIOBufferError eError;
    } cases[] = {
        {k_pchPath, k_eCreate, 4, 400, IOBuffer_PathExists},
        {k_pchPath, IOBufferMode_Read, 8, 2, IOBuffer_InvalidArgument},
        {"/new", IOBufferMode_Read, 4, 4, IOBuffer_PathDoesNotExist},
        {"/new", k_eCreate, 4, 0, IOBuffer_InvalidArgument},
        {"/new", k_eCreate, 0x10000, 0x10001, IOBuffer_InvalidArgument},
        {"/new", k_eCreate, UINT32_MAX - 8, 1, IOBuffer_InvalidArgument},
        {"", k_eCreate, 4, 4, IOBuffer_InvalidArgument},
        {"/new", k_eCreate, 4, 4, IOBuffer_Success},
    };
    for (const auto& [pchPath, eMode, unSize, unCount, eError] : cases) {
        IOBufferHandle_t ulBuffer;
        EXPECT_EQ(m_buffers.Open(pchPath, eMode, unSize, unCount, &ulBuffer), eError)
            << pchPath << " " << unSize << " x " << unCount;
    }

    uint32_t unValue;
    // Three bytes are not a whole number of 4-byte elements.
    EXPECT_EQ(m_buffers.Write(ulWriter, &unValue, 3), IOBuffer_InvalidArgument);
    EXPECT_EQ(m_buffers.Read(ulWriter, &unValue, 4, &unValue), IOBuffer_WrongMode);
    EXPECT_EQ(m_buffers.Close(ulWriter), IOBuffer_Success);
    EXPECT_EQ(m_buffers.Close(ulWriter), IOBuffer_InvalidHandle);
    EXPECT_EQ(m_buffers.GetPropertyContainer(ulWriter), k_ulInvalidPropertyContainer);
    // Closing the last handle has freed the path, so it can be created again.
    Open(k_eCreate);
}

CHILD_PROCESS(StreamOneNumber) {
    CClientPropertyManager properties;
    properties.Init();
    CVRIOBuffer buffers(properties);
    IOBufferHandle_t ulBuffer;
    EXPECT_EQ(buffers.Open(k_pchPath, k_eCreate, sizeof(int32_t), 4, &ulBuffer), IOBuffer_Success);
    CPropertyAccessor(&properties)
        .SetString(buffers.GetPropertyContainer(ulBuffer), Prop_ModelNumber_String, "imu");
    support::TellParent("open");
    // A number written while nobody reads would be lost to a later reader, so the child waits
    // until the parent has opened one.
    EXPECT_TRUE(support::WaitFor([&] { return buffers.HasReaders(ulBuffer); }));
    const int32_t nNumber = 42;
    // The error code becomes the exit code, so the parent expects 0 for IOBuffer_Success.
    return buffers.Write(ulBuffer, &nNumber, sizeof(nNumber));
}

TEST_F(IOBuffer, AnotherProcessSharesRingAndProperties) {
    auto writer = support::StartChild("StreamOneNumber");
    ASSERT_TRUE(writer.WaitForLine("open"));
    // Takes hold of the container before a reader lets its creator finish.
    Open(IOBufferMode_Write);
    const auto ulReader = Open(IOBufferMode_Read);
    EXPECT_EQ(writer.Wait(), 0);
    // The writer has exited by now; the number survives because this process still holds the
    // buffer open.
    EXPECT_THAT(Read(ulReader), ElementsAre(42));
    EXPECT_EQ(
        m_properties.GetString(m_buffers.GetPropertyContainer(ulReader), Prop_ModelNumber_String),
        "imu");
}

} // namespace
