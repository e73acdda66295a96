// A device that answers late, as one may on a loaded machine: its answer is still taken, and an
// answer that comes after its request was given up is never taken for the next request's.

#include "hiddevicesfixture.h"

#include "simdevices/simdevice.h"
#include "support/usbcontroller.h"

namespace {

using namespace hidtests;

TEST_F(HidDevices, AnAnswerThatComesLateIsTheRequestsOwn) {
    CChildProcess radio = StartRadio({"--answer-delay", "300"});
    tovask::CHidDevice device;
    ASSERT_TRUE(OpenRadio(device));

    EXPECT_EQ(SendCommand(device, {0xB5, 0x01, 0x01}), 0);
    EXPECT_TRUE(radio.WaitForLine("mode 1"));
    EXPECT_EQ(AskMode(device), (std::vector<uint8_t>{0xB6, 0x01, 0x01}));
}

TEST_F(HidDevices, AnAnswerGivenUpOnIsNotTakenForTheNextRequests) {
    CChildProcess radio = StartRadio({"--hold-first-answer"});
    tovask::CHidDevice device;
    ASSERT_TRUE(OpenRadio(device));

    EXPECT_EQ(SendCommand(device, {0xB5, 0x01, 0x01}), -1) << "its answer did not come in time";
    EXPECT_TRUE(radio.WaitForLine("mode 1")) << "though the radio took it";
    // The set's answer comes now, ahead of this one's; each request must get its own.
    EXPECT_EQ(AskMode(device), (std::vector<uint8_t>{0xB6, 0x01, 0x01}));
}

TEST_F(HidDevices, AControllerWhoseBootloaderAnswersLateTakesItsWholeImage) {
    std::optional<CChildProcess> usb;
    ASSERT_NO_FATAL_FAILURE(PlugInControllerOverUsb(usb, BuildPath("testbin/headsetradio"), "LHR-1",
                                                    {"--answer-delay", "150"}));
    const std::string sImage = m_folders.TempPath("vrc.bin");
    WriteFile(sImage, "LUMETRA-FIRMWARE controller_vrc 1700\nfirmware\n");

    CChildProcess tool =
        StartProgram({BuildPath("tools/farspire/bin/linux64/farspire_sentrel_update"), "-s",
                      "LHR-1", "-Mn", sImage});
    EXPECT_EQ(tool.Wait(), 0) << tool.ReadAll();
    EXPECT_TRUE(usb->WaitForLine("flashed VRC 1700"));
    const std::optional<simdevices::SimDevice_t> controller = simdevices::LoadDevice("LHR-1");
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->versions.at("VRC"), 1700u);
}

} // namespace
