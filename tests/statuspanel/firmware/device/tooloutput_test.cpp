// What the firmware wizard makes of the update tools' output and of a bootloader's answer.

#include "statuspanel/firmware/device/tooloutput.h"
#include "statuspanel/firmware/device/usbprobe.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// An empty expectation means that the chunk adds nothing to the log. A run of one progress mark
// goes, dots or v alike, but the mixed "..v.\n" is kept whole. "Update complete\n" goes only
// because the same text was logged last. Leading blanks are cut, while a closing line break stays
// if the chunk had one.
TEST(ToolOutput, ProgressDotsRetryNoticesAndRepeatsStayOutOfTheLog) {
    struct Case_t {
        const char* pchChunk;
        const char* pchLastLogged;
        const char* pchLogged;
    };
    const Case_t cases[] = {
        {"....", "", ""},
        {"vvv\n", "", ""},
        {"  Updating VRC\n", "", "Updating VRC\n"},
        {"Updating VRC", "", "Updating VRC"},
        {"Device status: Offline, retrying...\n", "", ""},
        {"Update complete\n", "Update complete\n", ""},
        {"..v.\n", "", "..v.\n"},
    };
    for (const Case_t& c : cases) {
        EXPECT_EQ(CleanToolOutput(c.pchChunk, c.pchLastLogged), QString(c.pchLogged)) << c.pchChunk;
    }
}

TEST(ToolOutput, TheHardwareRevisionIsReadAsHexadecimalDigits) {
    struct Case_t {
        const char* pchOutput;
        std::optional<uint64_t> ulId;
    };
    // The digits carry no prefix but count as base 16, so "1234" must give 0x1234, which is 4660,
    // and not 1234.
    const Case_t cases[] = {
        {"Bootloader attributes\n  Hardware revision: 1234\n", 0x1234},
        {"Hardware revision: 2214310A\nBootloader version: 3\n", 0x2214310A},
        {"Hardware revision:   84010004", 0x84010004},
        {"No single device in bootloader mode\n", std::nullopt},
        {"Hardware revision: \n", std::nullopt},
        // Nine digits are no 32-bit revision, and are not cut to eight.
        {"Hardware revision: 123456789\n", std::nullopt},
        {"Old hardware revision: 12\n", std::nullopt},
    };
    for (const Case_t& c : cases)
        EXPECT_EQ(ParseSentrelHardwareRevision(c.pchOutput), c.ulId) << c.pchOutput;
}

TEST(ToolOutput, ArgumentTemplatesSplitWithoutEmptyParts) {
    EXPECT_EQ(SplitToolArguments("  -V   --via-bootloader --target=application "),
              (QStringList{"-V", "--via-bootloader", "--target=application"}));
    EXPECT_TRUE(SplitToolArguments("   ").isEmpty());
}

TEST(ToolOutput, AToolOutsideTheToolsFolderIsNotFound) {
    EXPECT_TRUE(FindFirmwareTool("farspire\\bin\\win32\\no_such_tool.exe").isEmpty());
}

TEST(BootloaderAnswer, RecordsAreReadOnlyAsFarAsTheBytesThatArrived) {
    // nDataBytes stands apart from the size of data because a read can bring fewer bytes than the
    // buffer holds, or a negative result.
    struct Case_t {
        const char* pchWhat;
        std::vector<uint8_t> data;
        int nDataBytes;
        std::optional<uint32_t> unId;
    };
    // Byte 0 is the command, byte 1 the length of the records, and each record here is a type byte
    // with four value bytes, lowest first: 09 31 14 22 gives 0x22143109. In the second row the
    // type-2 record is passed over to reach the type-1 record behind it.
    const Case_t cases[] = {
        {"one record", {0x83, 5, 1, 0x09, 0x31, 0x14, 0x22}, 7, 0x22143109},
        {"the first type-1 record",
         {0x83, 10, 2, 1, 2, 3, 4, 1, 0x04, 0x00, 0x01, 0x84},
         12,
         0x84010004},
        {"another command", {0x84, 5, 1, 1, 2, 3, 4}, 7, std::nullopt},
        {"no type-1 record", {0x83, 5, 2, 1, 2, 3, 4}, 7, std::nullopt},
        {"a record cut short", {0x83, 5, 1, 1, 2, 3, 4}, 6, std::nullopt},
        {"nothing", {}, 0, std::nullopt},
        {"a failed read", {0x83, 5, 1, 1, 2, 3, 4}, -2, std::nullopt},
    };
    for (const Case_t& c : cases)
        EXPECT_EQ(ParseBootloaderAttributes(c.data, c.nDataBytes), c.unId) << c.pchWhat;

    // A length of 255 in a short answer: the records past what arrived are never read, even
    // where the buffer holds something that looks like one.
    std::array<uint8_t, k_unBootloaderAnswerBytes> buffer{};
    buffer[0] = 0x83;
    buffer[1] = 255;
    buffer[2] = 7;
    buffer[7] = 1;
    buffer[8] = 0x44;
    // The type-7 record fills bytes 2 to 6, so the next one would begin at byte 7, just past the
    // seven that arrived. With 62 bytes, type 1 at byte 7 and the value 44 00 00 00 count.
    EXPECT_EQ(ParseBootloaderAttributes(buffer, 7), std::nullopt);
    EXPECT_EQ(ParseBootloaderAttributes(buffer, 62), 0x44u) << "all 62 bytes arrived";
}

TEST(BootloaderAnswer, TheTopByteOfTheHardwareIdGivesTheDeviceClass) {
    // Two top bytes can share a class, as 0x81 and 0x11 do, and one that fits no class gives 0.
    const std::pair<uint32_t, int32_t> cases[] = {
        {0x81010500, 2}, {0x11000001, 2}, {0x22143109, 1}, {0x85000000, 1},
        {0x84010004, 3}, {0x12345678, 0}, {0x00000000, 0},
    };
    for (const auto& [unId, nClass] : cases)
        EXPECT_EQ(DeviceClassFromHardwareId(unId), nClass) << std::hex << unId;
}

} // namespace
