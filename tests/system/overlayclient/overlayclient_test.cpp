/*
 * Tests the overlay interfaces as a client process sees them, and checks their effect both through
 * return values and in the state shared with the compositor. Where a test needs the compositor,
 * the dashboard or a keyboard, it plays that part itself, by writing to the locked shared state,
 * registering a mailbox or posting events. Children started by name stand for other processes, and
 * report through their output or exit code. A lock taken on the shared state is kept short, mostly
 * for a single expression, as the calls under test work on the same state.
 */
#include "system/overlayclient/overlayclientfixture.h"
#include "tandril/internal/overlayinternal.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/mailbox.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcommon/sharedstate/messageoverlaystate.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/json.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"

#include <array>
#include <cstring>
#include <ctime>
#include <span>
#include <tuple>

using namespace support;
using namespace vr;

namespace {

TANDRIL_ACCESSOR(IVROverlayInternal, Internal)
TANDRIL_ACCESSOR(ISceneMixerSystemInternal, Compositor)

VROverlayHandle_t Create(const char* pchKey) {
    // The key also becomes the name, which the notification test relies on when it reads the
    // owner's name back.
    VROverlayHandle_t ulOverlay = 0;
    EXPECT_EQ(VROverlay()->CreateOverlay(pchKey, pchKey, &ulOverlay), VROverlayError_None);
    return ulOverlay;
}

/// All zero when none comes.
VREvent_t WaitForEvent(VROverlayHandle_t ulOverlay, EVREventType eType) {
    // Each poll takes one event off the overlay's queue, and events of other types met on the way
    // are dropped. A test that waits for several types must do so in the order in which they
    // arrive.
    VREvent_t event{};
    const bool bCame = WaitFor([&] {
        return VROverlay()->PollNextOverlayEvent(ulOverlay, &event, sizeof(event)) &&
               event.eType == eType;
    });
    // After a timeout, the variable may still hold the last event of another type, so a blank one
    // is returned instead.
    return bCame ? event : VREvent_t{};
}

// Plays a second client that tries to change an overlay of the test process, and sends back each
// result as a line. It looks for the key in other letter case than its owner used, so finding it
// shows that case does not count.
CHILD_PROCESS(Stranger) {
    VROverlayHandle_t ulOverlay = 0;
    if (VR_Init(VRApplication_Overlay) || VROverlay()->FindOverlay("TEST.Panel", &ulOverlay))
        return 1;
    const uint32_t unPixel = 0;
    // The braced list is evaluated from left to right and in full before the loop starts, so the
    // four calls are made in this order before the first line is sent.
    for (const int nResult :
         {VROverlay()->DestroyOverlay(ulOverlay),
          VROverlay()->SetOverlayRaw(ulOverlay, &unPixel, 1, 1, 4),
          VROverlay()->SetOverlayFlag(
              ulOverlay, VROverlayFlags_ProtectedContent | VROverlayFlags_Panorama, true),
          VROverlay()->SetOverlayName(ulOverlay, "Renamed")})
        TellParent(std::to_string(nResult));
    VR_ShutdownInternal();
    return 0;
}

TEST_F(OverlayClient, AnotherProcessFindsAndRenamesAnOverlayButDoesNotOwnIt) {
    const VROverlayHandle_t ulOverlay = Create("test.panel");
    SharedTextureHandle_t ulTexture = 7;
    const Texture_t texture{&ulTexture, TextureType_SharedTextureHandle, ColorSpace_Auto};
    ASSERT_EQ(VROverlay()->SetOverlayTexture(ulOverlay, &texture), VROverlayError_None);
    // Reading to the end also waits until the child has finished its calls, so the checks below
    // see their effects. The lines are the error numbers: 12 is VROverlayError_PermissionDenied
    // and 0 is success, for the renaming alone.
    EXPECT_EQ(StartChild("Stranger").ReadAll(), "12\n12\n12\n0\n");
    // A refused destruction leaves the picture too.
    EXPECT_EQ(m_layer.Lock()->GetOverlay(ulOverlay)->GetCurrentSlot().ulTexture, ulTexture);
    EXPECT_EQ(WaitForEvent(ulOverlay, VREvent_OverlayNameChanged).data.overlay.ulOverlayHandle,
              ulOverlay);
    uint32_t unFlags = 0;
    VROverlay()->GetOverlayFlags(ulOverlay, &unFlags);
    // The stranger asked for two flags in one call and got a refusal, yet Panorama is set and
    // ProtectedContent is not: the refusal covers the protected flag and not the rest. NoBackside
    // is masked out so that its state does not matter here.
    EXPECT_EQ(unFlags & ~VROverlayFlags_NoBackside, VROverlayFlags_Panorama);

    EXPECT_EQ(VROverlay()->DestroyOverlay(ulOverlay), VROverlayError_None);
    // The key is free again after the destruction, but the new overlay has a new handle. The old
    // one must stay invalid and not lead to its successor.
    EXPECT_EQ(VROverlay()->ShowOverlay(Create("test.panel")), VROverlayError_None);
    EXPECT_EQ(VROverlay()->ShowOverlay(ulOverlay), VROverlayError_InvalidHandle);
}

TEST_F(OverlayClient, ADashboardOverlayComesAndGoesWithItsThumbnailAndSubviews) {
    VROverlayHandle_t ulMain = 0, ulThumbnail = 0, ulSubview = 0;
    EXPECT_EQ(VROverlay()->CreateDashboardOverlay(std::string(125, 'k').c_str(), "", &ulMain,
                                                  &ulThumbnail),
              VROverlayError_KeyTooLong);
    // With room for no handles, success means that there are no overlays at all. This shows that
    // the refused creation left neither half of the pair behind; the same call gives ArrayTooSmall
    // once overlays exist.
    EXPECT_EQ(Internal()->EnumerateOverlays(nullptr, 0), VROverlayError_None);

    ASSERT_FALSE(VROverlay()->CreateDashboardOverlay("tab", "Tab", &ulMain, &ulThumbnail));
    ASSERT_FALSE(VROverlay()->CreateSubviewOverlay(ulMain, "tab.part", "", &ulSubview));
    EXPECT_EQ(Internal()->EnumerateOverlays(nullptr, 0), VROverlayError_ArrayTooSmall);
    // A dashboard overlay is not its creator's to show, even though the creator owns it.
    EXPECT_EQ(VROverlay()->ShowOverlay(ulMain), VROverlayError_PermissionDenied);
    SharedTextureHandle_t ulTexture = 9;
    const Texture_t texture{&ulTexture, TextureType_SharedTextureHandle, ColorSpace_Auto};
    ASSERT_EQ(VROverlay()->SetOverlayTexture(ulThumbnail, &texture), VROverlayError_None);
    EXPECT_EQ(VROverlay()->DestroyOverlay(ulThumbnail), VROverlayError_ThumbnailCantBeDestroyed);
    // As with the stranger's attempt, a refused destruction must not have cleared the texture
    // before it was refused.
    EXPECT_EQ(m_layer.Lock()->GetOverlay(ulThumbnail)->GetCurrentSlot().ulTexture, ulTexture);
    // Destroying the main overlay takes the thumbnail and the subview with it, so the enumeration
    // after it finds nothing.
    EXPECT_EQ(VROverlay()->DestroyOverlay(ulMain), VROverlayError_None);
    EXPECT_EQ(Internal()->EnumerateOverlays(nullptr, 0), VROverlayError_None);
}

TEST_F(OverlayClient, ARayMeetsAShownOverlayWhereTheCompositorPutIt) {
    const VROverlayHandle_t ulOverlay = Create("panel");
    // Written in the compositor's stead: the intersection is computed from this published
    // placement.
    m_layer.Lock()->GetOverlay(ulOverlay)->placement = {.pose =
                                                            Matrix34_FromTranslation({{0, 1, -2}})};
    const OverlayRay_t ray{{{0.25f, 1.25f, 0}}, {{0, 0, -1}}, TrackingUniverseStanding};
    OverlayIntersection_t hit{};
    // The placement is already there, so being hidden is the one thing that makes this miss.
    EXPECT_FALSE(VROverlay()->ComputeOverlayIntersection(ulOverlay, &ray, &hit));
    VROverlay()->ShowOverlay(ulOverlay);
    ASSERT_TRUE(VROverlay()->ComputeOverlayIntersection(ulOverlay, &ray, &hit));
    // The ray starts at z = 0 and meets the plane at z = -2, so the distance is 2. It hits 0.25 m
    // right of and 0.25 m above the centre of an overlay one metre wide and square, which gives
    // 0.5 + 0.25 = 0.75 in both directions. The normal points back along +z, towards the ray's
    // origin.
    EXPECT_THAT((std::array{hit.flDistance, hit.vUV.v[0], hit.vUV.v[1], hit.vNormal.v[2]}),
                testing::Pointwise(testing::FloatNear(1e-4f), std::array{2.f, 0.75f, 0.75f, 1.f}));
}

TEST_F(OverlayClient, ADashboardSwitchReachesTheDashboardWithItsReasonAndKey) {
    auto* pMailboxes =
        static_cast<IVRMailbox*>(VR_GetGenericInterface(IVRMailbox_Version, nullptr));
    ASSERT_NE(pMailboxes, nullptr);
    MailboxHandle_t ulDashboard = k_ulInvalidMailbox;
    // The test takes the dashboard's mailbox name, so messages meant for the dashboard arrive
    // here.
    ASSERT_EQ(pMailboxes->RegisterMailbox("systemui_dashboard_private", &ulDashboard, nullptr, 0),
              VRMailboxError_None);
    // Waits for one message and parses it. If none comes, the value stays null and the field
    // comparisons fail, so no separate check is needed.
    const auto takeMessage = [&] {
        std::array<char, 1024> rchText{};
        uint32_t unNeeded = 0;
        Json::Value message;
        if (WaitFor([&] {
                return pMailboxes->GetNextMessage(ulDashboard, rchText.data(), rchText.size(),
                                                  &unNeeded) == VRMailboxError_None;
            }))
            Json_ParseString(rchText.data(), message);
        return message;
    };

    // A call without a reason sends nothing, so the next message is that of the next call.
    const struct {
        const char* pchReason;
        const char* pchKey;
        EVROverlayError eResult;
        Json::Value key;
    } cases[] = {
        {nullptr, "test.tab", VROverlayError_InvalidParameter, {}},
        {"", "test.tab", VROverlayError_InvalidParameter, {}},
        {"from the test", "test.tab", VROverlayError_None, "test.tab"},
        {"home", nullptr, VROverlayError_None, Json::nullValue},
    };
    for (const auto& c : cases) {
        // The reason is null in the first case, and a trace cannot be made from a null string.
        SCOPED_TRACE(EmptyIfNull(c.pchReason));
        EXPECT_EQ(Internal()->SwitchDashboardOverlay(c.pchReason, c.pchKey), c.eResult);
        if (c.eResult != VROverlayError_None)
            continue;
        const Json::Value message = takeMessage();
        EXPECT_EQ(message["type"], "switch_dashboard_overlay_requested");
        EXPECT_EQ(message["reason"], c.pchReason);
        EXPECT_EQ(message["tracked_device_index"], -1);
        // An absent key has to arrive as a JSON null, not as an empty string, so the expected
        // value is kept as JSON.
        EXPECT_EQ(message["overlay_key"], c.key);
    }
    EXPECT_EQ(pMailboxes->UnregisterMailbox(ulDashboard), VRMailboxError_None);
}

TEST_F(OverlayClient, AMousePointOnAnOverlayIsFoundWhereTheCompositorPutIt) {
    // Two metres wide, 200 by 100 mouse units, turned a quarter to the left: its right runs
    // along -z.
    const VROverlayHandle_t ulOverlay = Create("panel");
    const HmdVector2_t mouseScale{{200, 100}};
    ASSERT_EQ(VROverlay()->SetOverlayWidthInMeters(ulOverlay, 2), VROverlayError_None);
    ASSERT_EQ(VROverlay()->SetOverlayMouseScale(ulOverlay, &mouseScale), VROverlayError_None);
    // The columns are the overlay's axes and place: right is (0, 0, -1), up is (0, 1, 0), the
    // normal is (1, 0, 0), and the centre is at (1, 2, -3).
    const HmdMatrix34_t xfPlaced{{{0, 0, 1, 1}, {0, 1, 0, 2}, {-1, 0, 0, -3}}};
    m_layer.Lock()->GetOverlay(ulOverlay)->placement = {.pose = xfPlaced};

    // Both directions count in widths, so that a mouse unit is square.
    const struct {
        // Two metres over 200 units make 0.01 m a unit, counted from the centre at (100, 50). The
        // point (200, 50) is 100 units to the right, so z goes from -3 to -4. The point (0, 0) is
        // 100 units left and 50 down, which gives z = -2 and y = 2 - 0.5 = 1.5.
        HmdVector2_t vPoint;
        HmdVector3_t vExpected;
    } cases[] = {
        {{{100, 50}}, {{1, 2, -3}}},
        {{{200, 50}}, {{1, 2, -4}}},
        {{{100, 100}}, {{1, 2.5f, -3}}},
        {{{0, 0}}, {{1, 1.5f, -2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vPoint.v[0] << ", " << c.vPoint.v[1]);
        HmdMatrix34_t xfPoint{};
        ASSERT_EQ(VROverlay()->GetTransformForOverlayCoordinates(
                      ulOverlay, TrackingUniverseStanding, c.vPoint, &xfPoint),
                  VROverlayError_None);
        EXPECT_THAT((std::array{xfPoint.m[0][3], xfPoint.m[1][3], xfPoint.m[2][3]}),
                    testing::Pointwise(testing::FloatNear(1e-5f), c.vExpected.v));
        // The point moves but does not turn: its rotation has to be the overlay's own.
        for (int nRow = 0; nRow < 3; ++nRow)
            EXPECT_THAT(std::span(xfPoint.m[nRow], 3),
                        testing::Pointwise(testing::FloatEq(), std::span(xfPlaced.m[nRow], 3)));
    }

    HmdMatrix34_t xfPoint{};
    // The overlay is placed in the standing universe, and asking for the seated one is expected to
    // fail rather than return standing coordinates.
    EXPECT_EQ(VROverlay()->GetTransformForOverlayCoordinates(ulOverlay, TrackingUniverseSeated,
                                                             {{100, 50}}, &xfPoint),
              VROverlayError_RequestFailed);
    EXPECT_EQ(VROverlay()->GetTransformForOverlayCoordinates(
                  k_ulOverlayHandleInvalid, TrackingUniverseStanding, {{100, 50}}, &xfPoint),
              VROverlayError_InvalidHandle);
}

TEST_F(OverlayClient, RawPixelsWaitInSharedMemoryUntilTheirEventIsPolled) {
    const VROverlayHandle_t ulOverlay = Create("panel");
    const std::array<uint32_t, 2> pixels{0x11223344, 0x55667788};
    const auto set = [&](uint32_t unWidth) {
        return VROverlay()->SetOverlayRaw(ulOverlay, pixels.data(), unWidth, 1, 4);
    };
    // The array holds two pixels, so the width must be refused before the pixels are read.
    EXPECT_EQ(set(4097), VROverlayError_InvalidParameter);
    // Nobody polls events here, so each call leaves another block waiting. After 201 of them the
    // next call is refused.
    for (int nBlock = 0; nBlock < 201; ++nBlock)
        ASSERT_EQ(set(2), VROverlayError_None);
    EXPECT_EQ(set(2), VROverlayError_RequestFailed);

    // A block's number has the process id in its upper 32 bits and a counter from 1 in its lower
    // ones, so two clients cannot pick the same name. This is the first of the blocks made above.
    const uint64_t ulFirst = (uint64_t{os::GetCurrentProcessId()} << 32) + 1;
    const auto pBlock =
        CreateNamespacedSharedMemory("SetOverlayRawBlock_" + std::to_string(ulFirst),
                                     sizeof(pixels), IPC::ESharedMemAccess::ReadWrite);
    EXPECT_EQ(std::memcmp(pBlock->GetPointer(), pixels.data(), sizeof(pixels)), 0);

    // Plays the compositor announcing that it has loaded the first block. Posting alone frees
    // nothing: it is the client's poll of this event that gives the block up and makes room for
    // one more.
    Compositor()->PostOverlayEvent(
        ulOverlay, {VREvent_ImageLoaded, 0, 0, {.overlay = {ulOverlay, 0, ulFirst}}});
    WaitForEvent(ulOverlay, VREvent_ImageLoaded);
    EXPECT_EQ(set(2), VROverlayError_None);
}

TEST_F(OverlayClient, SharedTexturesGoRoundTheSlots) {
    const VROverlayHandle_t ulOverlay = Create("panel");
    // Pairs of a texture and the slot it should land in. A texture that is already in a slot
    // returns to it, as 7 and 8 do; a new one takes the next slot, 0 to 4. After those five, 12
    // lands in slot 0 and pushes out 7.
    const std::pair<SharedTextureHandle_t, uint32_t> cases[] = {{7, 0},  {7, 0},  {8, 1}, {9, 2},
                                                                {10, 3}, {11, 4}, {8, 1}, {12, 0}};
    uint32_t unInstalls = m_layer.Lock()->GetOverlay(ulOverlay)->unTextureInstalls;
    for (auto [ulTexture, unSlot] : cases) {
        const Texture_t texture{&ulTexture, TextureType_SharedTextureHandle, ColorSpace_Auto};
        EXPECT_EQ(VROverlay()->SetOverlayTexture(ulOverlay, &texture), VROverlayError_None);
        // This lock lasts until the end of the round, so that the reference into the shared state
        // stays valid, and is gone before the next round sets a texture.
        const auto pLayer = m_layer.Lock();
        const SystemLayerOverlay_t& overlay = *pLayer->GetOverlay(ulOverlay);
        EXPECT_EQ(overlay.unCurrentTextureSlot, unSlot) << ulTexture;
        // Its owner may paint it again without handing it over, so the compositor must not keep
        // its picture of it.
        EXPECT_EQ(overlay.unTextureInstalls, ++unInstalls) << ulTexture;
        EXPECT_TRUE(overlay.ucTextureBits & OverlayTexture_WrittenInPlace) << ulTexture;
    }
    // 7 was replaced by 12 in slot 0, while 9 still sits in slot 2 although it is no longer
    // current.
    EXPECT_FALSE(Internal()->IsTextureInUse(7));
    EXPECT_TRUE(Internal()->IsTextureInUse(9));
}

TEST_F(OverlayClient, TheKeyboardDeliversWholeCharacters) {
    const VROverlayHandle_t ulOverlay = Create("panel");
    const auto show = [&] {
        return VROverlay()->ShowKeyboardForOverlay(ulOverlay, {}, {}, KeyboardFlag_SendCharacters,
                                                   "", 0, "", 42);
    };
    // No keyboard overlay has been named yet, so there is nothing to show.
    EXPECT_EQ(show(), VROverlayError_RequestFailed);
    const VROverlayHandle_t ulKeys = Create("keys"), ulBetterKeys = Create("better keys");
    // The first argument ranks the two: while both exist, the one set with 1 is used. Once it is
    // destroyed, the open keyboard falls back to the one set with 0, which then becomes visible.
    Internal()->SetKeyboardOverlay(0, ulKeys);
    Internal()->SetKeyboardOverlay(1, ulBetterKeys);
    ASSERT_EQ(show(), VROverlayError_None);
    EXPECT_EQ(show(), VROverlayError_KeyboardAlreadyInUse);
    EXPECT_FALSE(VROverlay()->IsOverlayVisible(ulKeys));
    VROverlay()->DestroyOverlay(ulBetterKeys);
    EXPECT_TRUE(VROverlay()->IsOverlayVisible(ulKeys));

    // The text is cut into events at character borders: "äöü" is 6 bytes, and "ß" would bring it
    // to 8. The stray byte \x80 becomes one U+FFFD of 3 bytes, and the unfinished sequence at the
    // end becomes two, one for each of its bytes.
    Internal()->SetKeyboardText("äöüß\x80z\xE2\x82");
    for (const char* pchExpected : {"äöü", "ß\uFFFDz", "\uFFFD\uFFFD"})
        EXPECT_STREQ(WaitForEvent(ulOverlay, VREvent_KeyboardCharInput).data.keyboard.rchInput,
                     pchExpected);
    EXPECT_EQ(Internal()->CloseKeyboard(), VROverlayError_None);
    // 42 is the user value given to show(), which comes back so that the caller can tell which
    // request was closed.
    EXPECT_EQ(WaitForEvent(ulOverlay, VREvent_KeyboardClosed).data.keyboard.ulUserValue, 42u);
}

TEST_F(OverlayClient, AViewIsOneReaderEntryHoweverOftenItIsAcquired) {
    const VROverlayHandle_t ulOverlay = Create("panel");
    // For this texture type, the pointer is itself the handle value and is not followed, unlike
    // the shared texture handles above, where it points to the handle.
    const Texture_t texture{reinterpret_cast<void*>(7), TextureType_DXGISharedHandle};
    VROverlay()->SetOverlayTexture(ulOverlay, &texture);
    const NativeDevice_t device{};
    OverlayView_t view{};
    // Acquiring again must find the existing entry for this reader. Slot 1 is still free after six
    // rounds, so the repeats did not take up further slots.
    for (int nRound = 0; nRound < 6; ++nRound)
        ASSERT_FALSE(VROverlayView()->AcquireOverlayView(ulOverlay, &device, &view, sizeof(view)));
    EXPECT_EQ(view.texture.pHandle, texture.pHandle);
    EXPECT_EQ(m_layer.Lock()->GetOverlay(ulOverlay)->FindFreeTextureSlot(), 1u);
    // Entries are not counted: one release undoes the six acquisitions, and the second finds
    // nothing locked.
    EXPECT_EQ(VROverlayView()->ReleaseOverlayView(&view), VROverlayError_None);
    EXPECT_EQ(VROverlayView()->ReleaseOverlayView(&view), VROverlayError_TextureNotLocked);
}

TEST_F(OverlayClient, ANotificationNeedsALiveOwnerAndCarriesOnlyASoundImage) {
    const VROverlayHandle_t ulOwner = Create("owner");
    const uint32_t unPixel = 0x11223344;
    VRNotificationId_t unId = 0;
    // The side serves as both width and height, with 4 bytes a pixel, so the number alone decides
    // whether the image is acceptable.
    const auto create = [&](VROverlayHandle_t ulOverlay, uint64_t ulValue, int32_t nSide) {
        const NotificationBitmap_t image{&unPixel, nSide, nSide, 4};
        return VRNotifications()->CreateNotification(
            ulOverlay, ulValue, VRNotificationType_UniqueTransient, "Hi", 0, &image, &unId);
    };
    for (const VROverlayHandle_t ulNoOverlay : {0, 5})
        EXPECT_EQ(create(ulNoOverlay, 0, 1), VRNotificationError_InvalidOverlay);

    // Held in the compositor's stead, for the first three ids.
    std::vector<std::unique_ptr<IPC::ISharedMem>> images;
    for (const char* pchName : {"vrntfyimg#1", "vrntfyimg#2", "vrntfyimg#3"})
        images.push_back(
            CreateNamespacedSharedMemory(pchName, 16, IPC::ESharedMemAccess::ReadWrite));
    // A bad image does not stop the notification; it is merely sent without one. Besides the
    // negative side, 65536 is tried because 65536 x 65536 is 2^32, which becomes 0 in 32-bit
    // arithmetic and could slip past a size check. The side is also the user value, which keeps
    // the three distinct.
    for (const int32_t nSide : {-1, 65536, 1}) {
        ASSERT_EQ(create(ulOwner, nSide, nSide), VRNotificationError_None);
        ToastInfo_t toast{};
        ASSERT_EQ(Internal()->GetToastInfo(unId, &toast), VROverlayError_None);
        EXPECT_STREQ(toast.rchOwnerName, "owner");
        ASSERT_EQ(toast.bHasImage, nSide == 1);
        // The first half keeps the pixels from being read when there is no image to point to.
        EXPECT_TRUE(!toast.bHasImage ||
                    *static_cast<const uint32_t*>(toast.image.pPixels) == unPixel);
        Internal()->ReleaseToastInfo(&toast);
    }
    // The user value 1 belongs to the last notification, which is still there. The removal below
    // works only if this refusal left unId as it was.
    EXPECT_EQ(create(ulOwner, 1, 0), VRNotificationError_DuplicateUserValue);
    EXPECT_EQ(VRNotifications()->RemoveNotification(unId), VRNotificationError_None);
    EXPECT_EQ(VRNotifications()->RemoveNotification(0), VRNotificationError_UnknownId);
}

// Asks a question and exits with the answer, so the parent can read it from the exit code. A
// failed start gives 100, apart from the answers that the tests expect.
CHILD_PROCESS(Asker) {
    if (VR_Init(VRApplication_Overlay))
        return 100;
    const int nAnswer = VROverlay()->ShowMessageOverlay("Sure?", nullptr, "OK", nullptr, "Cancel");
    VR_ShutdownInternal();
    return nAnswer;
}

TEST_F(OverlayClient, AMessageReturnsItsAnswerAndDiesWithItsProcess) {
    const auto isAsked = [] { return Internal()->HasMessageOverlay(); };
    auto impatient = StartChild("Asker");
    ASSERT_TRUE(WaitFor(isAsked));
    // The question is left open by a process that can no longer take the answer. The next query
    // must already report none, without a wait, so that a dead client does not block those after
    // it.
    impatient.Kill();
    EXPECT_FALSE(isAsked());

    auto asker = StartChild("Asker");
    ASSERT_TRUE(WaitFor(isAsked));
    MessageOverlayRequest_t request{};
    ASSERT_TRUE(Internal()->GetMessageOverlayRequest(&request));
    EXPECT_STREQ(request.rchButtonTexts[0], "OK");
    // Button 1 was passed as null with "Cancel" after it, and the request shows an empty text at
    // index 2: a button behind a gap is not offered.
    EXPECT_STREQ(request.rchButtonTexts[2], "");
    Internal()->SetMessageOverlayResponse(MessageOverlayResponse_Button2);
    EXPECT_EQ(asker.Wait(), 2);
}

TEST_F(OverlayClient, AMessageThatFindsTheQueueFullIsRefusedAtOnce) {
    CSharedBlock<VRMessageOverlayState_t> messages;
    ASSERT_TRUE(messages.Init());
    {
        // Each from a process that still runs, so that none is cleared away.
        const auto pMessages = messages.Lock();
        // Fills the queue by hand. The inner block ends the lock before the child starts, since
        // the child has to reach the same queue.
        pMessages->unHead = 0;
        pMessages->unCount = VRMessageOverlayState_t::k_unCapacity;
        for (MessageOverlayRequest_t& request : pMessages->requests)
            request.unProcessId = ProcessGetCurrentId();
    }
    constexpr int k_nUnanswered = 6;
    EXPECT_EQ(StartChild("Asker").Wait(), k_nUnanswered);
    // The count is unchanged, so the refused question neither joined the queue nor pushed another
    // out.
    EXPECT_EQ(messages.Lock()->unCount, VRMessageOverlayState_t::k_unCapacity);
}

} // namespace

TEST_F(OverlayClient, TheInternalInterfaceAnswersFromTheSharedState) {
    // The system's own pages, by key: in any case for the system's, only as written for the
    // store's.
    const std::pair<const char*, bool> keys[] = {{"System.SystemUI", true},
                                                 {"kestrum.quarn.gamepadui.main", true},
                                                 {"Kestrum.Quarn.GamepadUI.other", false},
                                                 {"test.page", false}};
    for (const auto& [pchKey, bSystemUI] : keys) {
        SCOPED_TRACE(pchKey);
        // Starts as the opposite of the expected answer, so a call that succeeds without writing
        // the answer fails the test.
        bool bAnswer = !bSystemUI;
        EXPECT_EQ(Internal()->IsSystemUIOverlay(Create(pchKey), &bAnswer), VROverlayError_None);
        EXPECT_EQ(bAnswer, bSystemUI);
    }

    // Flags as short codes, cut to the buffer; a bit without a code shows nothing.
    const uint32_t unFlags =
        VROverlayFlags_NoDashboardTab | VROverlayFlags_SendVRDiscreteScrollEvents | (1u << 23);
    std::array<char, 64> rchCodes{};
    // The result is the length of the complete text without its terminator, 14 for "-dash,
    // +scroll", whatever the buffer holds. With room for 5, four characters and the terminator are
    // written, and a caller can tell from the 14 that the text was cut.
    EXPECT_EQ(Internal()->GetOverlayFlagCodes(rchCodes.data(), rchCodes.size(), unFlags), 14u);
    EXPECT_STREQ(rchCodes.data(), "-dash, +scroll");
    EXPECT_EQ(Internal()->GetOverlayFlagCodes(rchCodes.data(), 5, unFlags), 14u);
    EXPECT_STREQ(rchCodes.data(), "-das");

    // Night mode lasts until the next five o'clock in the morning.
    CSharedBlock<CompositorSharedState_t> compositorState;
    ASSERT_TRUE(compositorState.Init());
    bool bNight = false;
    ASSERT_EQ(Internal()->SetNightMode(true), VROverlayError_None);
    EXPECT_EQ(Internal()->GetNightMode(&bNight), VROverlayError_None);
    EXPECT_TRUE(bNight);
    const int64_t nEnd = compositorState.Lock()->nNightModeEndUnixTime;
    const int64_t nNow = time(nullptr);
    EXPECT_GT(nEnd, nNow);
    // The next five o'clock is at most 24 hours away, or 25 on the day when the clocks go back.
    EXPECT_LE(nEnd, nNow + 25 * 3600);
    tm end{};
    // The hour is meant in local time, so the end is compared after conversion and not as a
    // remainder of the Unix time.
    localtime_r(&nEnd, &end);
    EXPECT_EQ(std::tuple(end.tm_hour, end.tm_min, end.tm_sec), std::tuple(5, 0, 0));
    ASSERT_EQ(Internal()->SetNightMode(false), VROverlayError_None);
    EXPECT_EQ(Internal()->GetNightMode(&bNight), VROverlayError_None);
    EXPECT_FALSE(bNight);

    // What the compositor publishes about the camera, and the portal that clients switch.
    EXPECT_FALSE(Internal()->HasCameraRoomViewCapability());
    // Written in the compositor's stead; the client only reads this flag. The portal below goes
    // the other way: the client's call writes the shared state, and the getter reads it back.
    m_layer.Lock()->bCameraRoomViewCapable = true;
    EXPECT_TRUE(Internal()->HasCameraRoomViewCapability());
    Internal()->SetPassthroughPortalEnabled(true);
    EXPECT_TRUE(m_layer.Lock()->bPassthroughPortalEnabled);
    EXPECT_TRUE(Internal()->GetPassthroughPortalEnabled());
}
