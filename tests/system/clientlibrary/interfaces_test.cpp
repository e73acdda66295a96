/*
 * Connects this process to a running server under different application types and checks which
 * interfaces, root calls and shared-memory changes each type gets. The fixture brings the system
 * up before a test body runs, and the body then calls Init with the type it wants to try. Results
 * come back through the interface accessors, through Root(), or by opening the shared block that
 * the call reads or writes and looking at its fields under Lock().
 */
#include "support/ipc/scriptedcompositor.h"
#include "system/clientlibrary/clientfixture.h"
#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

using namespace support;
using namespace vr;

namespace {

TANDRIL_ACCESSOR(IAppCoreInternal, Root)

class ClientInterfaces : public ClientLibrary {
protected:
    // The server has to be up before Init, because a type such as VRApplication_Background is
    // refused when it finds none.
    void SetUp() override { StartSystem(); }
};

TEST_F(ClientInterfaces, TheTypeDecidesWhichCanBeHad) {
    ASSERT_EQ(Init(VRApplication_Utility), VRInitError_None);
    // Names are matched exactly: a change of case or a trailing space gives "not found", as does
    // the "FnTable:" prefix with nothing after it. A name that exists but is barred to a utility
    // gives a different error, with or without the prefix.
    const std::pair<const char*, EVRInitError> cases[] = {
        {"IVRSettings_003", VRInitError_None},
        {"ivrsettings_003", VRInitError_Init_InterfaceNotFound},
        {"IVRSettings_003 ", VRInitError_Init_InterfaceNotFound},
        {"FnTable:", VRInitError_Init_InterfaceNotFound},
        {"IVRHeadsetView_001", VRInitError_Init_NotAvailableToUtilityApps},
        {"FnTable:IVROverlay_028", VRInitError_Init_NotAvailableToUtilityApps},
    };
    for (const auto& [pchVersion, eError] : cases)
        EXPECT_EQ(AskFor(pchVersion), eError) << pchVersion;
    EXPECT_EQ(AskFor(nullptr), VRInitError_Init_InterfaceNotFound);
    // This check is looser than the lookup above, since it accepts a lower-case name.
    EXPECT_TRUE(VR_IsInterfaceVersionValid("ivrsystem_026"));

    // The starting value is an error, so reading None afterwards proves that the call wrote its
    // result. A second init on a live connection succeeds but keeps the first type.
    EVRInitError eError = VRInitError_Init_Internal;
    VR_InitInternal2(&eError, VRApplication_Scene, nullptr);
    EXPECT_EQ(eError, VRInitError_None);
    EXPECT_EQ(Root()->GetApplicationType(), VRApplication_Utility);

    VR_ShutdownInternal();
    EXPECT_EQ(Root(), nullptr);
}

TEST_F(ClientInterfaces, TheRootChangesTypeOnlyWithTheServerAndTakesOneSdkVersion) {
    ASSERT_EQ(Init(VRApplication_OpenXRInstance), VRInitError_None);
    // A refused transition leaves the old type in place, which the next line confirms before the
    // permitted change is tried.
    EXPECT_EQ(Root()->ChangeAppType(VRApplication_Utility), VRInitError_Init_IllegalTypeTransition);
    EXPECT_EQ(Root()->GetApplicationType(), VRApplication_OpenXRInstance);
    EXPECT_EQ(Root()->ChangeAppType(VRApplication_OpenXROverlay), VRInitError_None);
    EXPECT_EQ(Root()->GetApplicationType(), VRApplication_OpenXROverlay);

    // A version that is turned down still uses up the one chance to give it, so the second call
    // fails for being second and not for its number.
    EXPECT_EQ(Root()->SetClientSdkVersion({2, 16, 0}), VRInitError_Init_InstallationTooOld);
    EXPECT_EQ(Root()->SetClientSdkVersion({2, 0, 0}),
              VRInitError_Init_ClientVersionAlreadyProvided);
}

TEST_F(ClientInterfaces, TheControlPanelListsDriversAndEndsTheSystem) {
    ASSERT_EQ(Init(VRApplication_Background), VRInitError_None);
    IVRControlPanel& panel = *VRControlPanel();
    std::vector<std::string> names;
    // The number of names so far doubles as the next driver index. A return of 0 marks the end of
    // the list.
    for (char name[64]; panel.GetDriverName(names.size(), name, sizeof(name)) != 0;)
        names.emplace_back(name);
    EXPECT_THAT(names, testing::Contains("null"));
    EXPECT_EQ(names.size(), panel.GetDriverCount());
    EXPECT_NE(panel.GetWebServerSecret(), 0u);

    CSharedBlock<SystemLayerSharedState_t> layer;
    ASSERT_TRUE(layer.Init());
    // An overlay handle carries a serial and a slot. With serial 8 in slot 3, the handle (7, 3)
    // has the wrong serial and (8, 128) the wrong slot, so neither touches the state bits; (8, 3)
    // matches and sets them to 2.
    layer.Lock()->overlayKeys[3].unSerial = 8;
    for (const auto ulStale : {MakeOverlayHandle(7, 3), MakeOverlayHandle(8, 128)})
        panel.MarkOverlayFlag(ulStale);
    EXPECT_EQ(layer.Lock()->overlays[3].ucStateBits, 0);
    panel.MarkOverlayFlag(MakeOverlayHandle(8, 3));
    EXPECT_EQ(layer.Lock()->overlays[3].ucStateBits, 2);

    EXPECT_FALSE(panel.ForceQuitProcess(0));
    EXPECT_TRUE(panel.QuitProcess(0));
    VR_ShutdownInternal();
    EXPECT_EQ(WaitForServerExit(), 0);
}

TEST_F(ClientInterfaces, OnlyTheSceneFocusOverridesTheHeadsetView) {
    // The parameters are overwritten with the size read back, so the pair is the size in force
    // after the request, not the one asked for.
    const auto Resize = [](uint32_t unWidth, uint32_t unHeight) {
        VRHeadsetView()->SetHeadsetViewSize(unWidth, unHeight);
        VRHeadsetView()->GetHeadsetViewSize(&unWidth, &unHeight);
        return std::pair(unWidth, unHeight);
    };
    const CScriptedCompositor pipe;
    ASSERT_EQ(Init(VRApplication_Background, R"({"is_system_process": true})"), VRInitError_None);
    // 5000 by 3000 is cut to 3840 by 2160. That size outlives this connection: the next client,
    // without the focus, asks for 640 by 480 and still reads 3840 by 2160.
    EXPECT_EQ(Resize(5000, 3000), std::pair(3840u, 2160u));

    ASSERT_EQ(Init(VRApplication_Background), VRInitError_None);
    EXPECT_EQ(Resize(640, 480), std::pair(3840u, 2160u));
    CSharedBlock<CompositorSharedState_t> compositor;
    ASSERT_TRUE(compositor.Init());
    compositor.Lock()->unSceneFocusProcessId = os::GetCurrentProcessId();
    EXPECT_EQ(Resize(640, 480), std::pair(640u, 480u));
    // The focus holder's size is kept apart from the system's, which stays as it was.
    EXPECT_EQ(compositor.Lock()->systemHeadsetView.unWidth, 3840u);
}

TEST_F(ClientInterfaces, InputIsForWhoeverHoldsIt) {
    ASSERT_EQ(Init(VRApplication_Background), VRInitError_None);
    CSharedBlock<TrackingState_t> tracking;
    ASSERT_TRUE(tracking.Init());
    const uint32_t unSelf = os::GetCurrentProcessId();
    // With no holder, 0x100 allows input, but adding 0x200 refuses it unless this process is the
    // holder. Flag 0x001 refuses even the holder, and another process as holder refuses it with no
    // flags set.
    const struct {
        uint32_t unFlags, unHolder;
        bool bAllowed;
    } cases[] = {{0x100, 0, true},
                 {0x300, 0, false},
                 {0x300, unSelf, true},
                 {0x001, unSelf, false},
                 {0, unSelf + 1, false}};
    for (const auto& [unFlags, unHolder, bAllowed] : cases) {
        const auto pTracking = tracking.Lock();
        pTracking->SetSystemBehaviorFlags(unFlags);
        pTracking->SetInputFocusProcessId(unHolder);
        EXPECT_EQ(Root()->IsInputAllowed(0x001), bAllowed) << unFlags << " " << unHolder;
    }
}

} // namespace
