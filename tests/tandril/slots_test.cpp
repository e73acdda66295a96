#include "tandril/appcorecore.h"
#include "tandril/applications.h"
#include "tandril/blockqueue.h"
#include "tandril/chaperone.h"
#include "tandril/chaperonesetup.h"
#include "tandril/controlpanel.h"
#include "tandril/headsetview.h"
#include "tandril/input.h"
#include "tandril/iobuffer.h"
#include "tandril/ipcresourcemanager.h"
#include "tandril/mailbox.h"
#include "tandril/notifications.h"
#include "tandril/overlay.h"
#include "tandril/overlayview.h"
#include "tandril/paths.h"
#include "tandril/properties.h"
#include "tandril/quarnprivate.h"
#include "tandril/rendermodels.h"
#include "tandril/scenemixer.h"
#include "tandril/screenshots.h"
#include "tandril/settings.h"
#include "tandril/spatialanchors.h"
#include "tandril/system.h"
#include "tandril/trackedcamera.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

/// A pointer to a virtual function holds its offset in the table, plus one on some processors.
template <typename Member>
size_t SlotOf(Member pMember) {
    struct MemberPointer_t {
        size_t unOffset;
        ptrdiff_t nAdjustment;
    };
    return std::bit_cast<MemberPointer_t>(pMember).unOffset / sizeof(void*);
}

#define SLOT(Member, unExpected)                                                                   \
    { #Member, SlotOf(&vr::Member), unExpected }

// Compiled applications call by slot, so nothing may be added to or taken from a published version.
TEST(PublishedInterfaces, OperationsKeepTheirSlots) {
    const struct {
        const char* pchName;
        size_t unActual;
        size_t unExpected;
    } slots[] = {
        SLOT(IAppCoreCore::GetInitErrorSymbol, 6),
        SLOT(IVRSystem::PollNextEvent, 30),
        SLOT(IVRSystem::SetClientSdkVersion, 50),
        SLOT(ISceneMixer::Submit, 6),
        SLOT(ISceneMixer::RequestDumpImagesAll, 53),
        SLOT(IVROverlay::SetOverlayTexture, 60),
        SLOT(IVROverlay::CloseMessageOverlay, 81),
        SLOT(IVROverlayView::IsViewingPermitted, 3),
        SLOT(IVRInput::GetBindingVariant, 33),
        SLOT(IVRRenderModels::GetRenderModelErrorName, 18),
        SLOT(IVRApplications::GetCurrentSceneProcessId, 30),
        SLOT(IVRChaperone::ResetZeroPoseForOrigin, 8),
        SLOT(IVRChaperoneSetup::NotifyRoomSetupStarting, 19),
        SLOT(IVRScreenshots::SubmitScreenshot, 6),
        SLOT(IVRNotifications::RemoveNotification, 1),
        SLOT(IVRTrackedCamera::GetTrackingSpace, 13),
        SLOT(IVRSpatialAnchors::GetAnchorDescriptor, 3),
        SLOT(IVRControlPanel::ReturnInvalidIndex, 28),
        SLOT(IVRHeadsetView::GetHeadsetViewBlendRange, 8),
        SLOT(IVRQuarnPrivate::RegisterLocalOverlay, 31),
        SLOT(IVRSettings::RemoveKeyInSection, 10),
        SLOT(IVRProperties::DeviceIndexToPropertyContainer, 3),
        SLOT(IVRPaths::HandleToString, 3),
        SLOT(IVRMailbox::GetNextMessage, 3),
        SLOT(IVRIOBuffer::HasReaders, 5),
        SLOT(IVRBlockQueue::QueueHasReader, 8),
        SLOT(IVRIPCResourceManagerClient::ReceiveSharedDescriptor, 8),
    };
    for (const auto& [pchName, unActual, unExpected] : slots)
        EXPECT_EQ(unActual, unExpected) << pchName;
}

} // namespace
