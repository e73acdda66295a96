// The status app's base-station worker over a link box: it loads the radio library from beside
// itself, which finds the link program (its stand-in) in the tools folder above.

#include "statuspanel/basestations/basestationcontrollerworker.h"
#include "statuspanel/basestations/basestationtypes.h"

#include "support/privatefolders.h"
#include "support/waitfor.h"

#include "os/process.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkBoxRadio, TheWorkerRunsAndStopsTheLinkThroughTheRadioLibrary) {
    support::CPrivateFolders folders;
    CQBaseStationControllerWorker worker(RadioFeature_LinkBox, false);
    worker.OnWorker_BluetoothInit();
    ASSERT_NE(worker.GetRadio(), nullptr);
    EXPECT_EQ(worker.GetRadioStatus(), LinkStatus_Running);
    EXPECT_FALSE(os::FindProcessesByName("dezedozu").empty());
    worker.OnWorker_BluetoothShutdown();
    EXPECT_EQ(worker.GetRadioStatus(), 0);
    EXPECT_TRUE(support::WaitFor([] { return os::FindProcessesByName("dezedozu").empty(); }));
}

} // namespace
