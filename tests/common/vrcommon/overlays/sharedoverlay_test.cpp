#include "vrcommon/overlays/sharedoverlay.h"

#include "vrcommon/overlays/toasttransition.h"
#include "vrcore/process.h"

#include <gtest/gtest.h>

using namespace vr;

namespace {

class SharedOverlays : public testing::Test {
protected:
    VROverlayHandle_t Create(const std::string& sKey, VROverlayType eKind = VROverlayType_Basic,
                             VROverlayHandle_t ulParent = 0) {
        VROverlayHandle_t ulOverlay = 0;
        EXPECT_EQ(SharedOverlay_Create(m_state, sKey, "Name", ulOverlay), VROverlayError_None);
        Get(ulOverlay).eOverlayKind = eKind;
        Get(ulOverlay).ulParentOverlay = ulParent;
        return ulOverlay;
    }
    SystemLayerOverlay_t& Get(VROverlayHandle_t ulOverlay) {
        return *m_state.GetOverlay(ulOverlay);
    }

    const std::unique_ptr<SystemLayerSharedState_t> m_pState =
        std::make_unique<SystemLayerSharedState_t>();
    SystemLayerSharedState_t& m_state = *m_pState;
};

TEST_F(SharedOverlays, KeysAreUniqueAndSlotsAreReusedUnderNewHandles) {
    const VROverlayHandle_t ulFirst = Create("Key");
    VROverlayHandle_t ulOther = 0;
    EXPECT_EQ(SharedOverlay_Create(m_state, "kEY", "", ulOther), VROverlayError_KeyInUse);
    EXPECT_EQ(ulOther, ulFirst);
    const std::string sTooLong(128, 'x');
    EXPECT_EQ(SharedOverlay_Create(m_state, sTooLong, "", ulOther), VROverlayError_KeyTooLong);
    EXPECT_EQ(SharedOverlay_Create(m_state, "a", sTooLong, ulOther), VROverlayError_NameTooLong);

    for (uint32_t unLength = 1; unLength < k_unMaxOverlayCount; ++unLength)
        Create(std::string(unLength, 'x'));
    EXPECT_EQ(SharedOverlay_Create(m_state, "a", "", ulOther), VROverlayError_OverlayLimitExceeded);

    EXPECT_EQ(SharedOverlay_Destroy(m_state, ulFirst, true), VROverlayError_None);
    const VROverlayHandle_t ulSuccessor = Create("a");
    EXPECT_EQ(GetOverlaySlot(ulSuccessor), GetOverlaySlot(ulFirst));
    EXPECT_TRUE(IsOverlayHandleOfThisProcess(ulSuccessor));
    for (const VROverlayHandle_t ulBad : {ulFirst, VROverlayHandle_t{0}, ulSuccessor + 128}) {
        EXPECT_EQ(SharedOverlay_Destroy(m_state, ulBad, false), VROverlayError_InvalidHandle);
        EXPECT_FALSE(IsOverlayHandleOfThisProcess(ulBad));
    }
}

TEST_F(SharedOverlays, KeysAreClassified) {
    const std::pair<const char*, EOverlayKeyClass> cases[] = {
        {"kestrum.quarn.gamepadui.main", EOverlayKeyClass::GamepadUIMain},
        {"Kestrum.quarn.gamepadui.bar", EOverlayKeyClass::GamepadUI},
        {"kestrum.quarn.desktopgame.440", EOverlayKeyClass::DesktopGame},
        {"kestrum.quarn.desktopgame.440.thumb", EOverlayKeyClass::Other},
        {"kestrum.quarn.desktopgame.", EOverlayKeyClass::Other},
        {"kestrum.quarn.desktop", EOverlayKeyClass::Desktop},
        {"system.window.3", EOverlayKeyClass::Desktop},
    };
    for (const auto& [pchKey, eClass] : cases)
        EXPECT_EQ(Get(Create(pchKey)).eKeyClass, eClass) << pchKey;
}

TEST_F(SharedOverlays, ARefusedDestroyKeepsTheTexture) {
    const VROverlayHandle_t ulThumbnail = Create("thumbnail", VROverlayType_Dashboard_Thumbnail);
    const VROverlayHandle_t ulOnlyRendered = Create("another's");
    Get(ulOnlyRendered).unCreatorPid = ProcessGetCurrentId() + 1;

    for (const auto& [ulOverlay, eError] :
         {std::pair{ulThumbnail, VROverlayError_ThumbnailCantBeDestroyed},
          {ulOnlyRendered, VROverlayError_PermissionDenied}}) {
        Get(ulOverlay).SetTexture(2, 77, k_fullTextureBounds);
        EXPECT_EQ(SharedOverlay_Destroy(m_state, ulOverlay, true), eError);
        EXPECT_EQ(Get(ulOverlay).GetCurrentSlot().ulTexture, 77u);
    }
}

TEST_F(SharedOverlays, WhatDependsOnAnOverlayGoesWithIt) {
    const VROverlayHandle_t ulMain = Create("main", VROverlayType_Dashboard_Main);
    Get(ulMain).ulThumbnailOverlay = Create("thumbnail", VROverlayType_Dashboard_Thumbnail);
    Create("inner", VROverlayType_Subview, Create("outer", VROverlayType_Subview, ulMain));
    const VROverlayHandle_t ulKeyboard = m_state.ulKeyboardOverlays[0] = Create("keyboard");
    m_state.eKeyboardMode = EKeyboardMode::ForOverlay;
    m_state.ulKeyboardTargetOverlay = ulMain;
    m_state.unKeyboardOwnerPid = 1;
    m_state.notifications[0] = {
        .unId = 5, .eState = ENotificationState::Shown, .ulOwnerOverlay = ulMain};
    m_state.notifications[1] = {
        .unId = 6, .eState = ENotificationState::Pending, .ulOwnerOverlay = ulMain};
    m_state.unCurrentToastId = 5;

    EXPECT_EQ(SharedOverlay_Destroy(m_state, ulMain, true), VROverlayError_None);
    m_state.ForEachOverlay([&](VROverlayHandle_t ulLeft, auto&) { EXPECT_EQ(ulLeft, ulKeyboard); });
    EXPECT_EQ(m_state.eKeyboardMode, EKeyboardMode::Hidden);
    EXPECT_TRUE(m_state.bDismissCurrentToast);
    EXPECT_EQ(m_state.notifications[1].eState, ENotificationState::Finished);
}

TEST_F(SharedOverlays, SubviewsFollowTheirParentsEvenInARing) {
    const VROverlayHandle_t ulParent = Create("parent");
    const VROverlayHandle_t ulChild = Create("child", VROverlayType_Subview, ulParent);
    Get(ulChild).ucStateBits = OverlayState_Shown;
    EXPECT_FALSE(SharedOverlay_IsVisible(m_state, Get(ulChild)));
    Get(ulParent).ucStateBits = OverlayState_Viewed;
    EXPECT_TRUE(SharedOverlay_IsVisible(m_state, Get(ulChild)));

    Get(ulParent).eOverlayKind = VROverlayType_Subview;
    Get(ulParent).ulParentOverlay = ulChild;
    Get(ulParent).unCurrentTextureSlot = 1'000'000;
    EXPECT_FALSE(SharedOverlay_IsVisible(m_state, Get(ulChild)));
    EXPECT_EQ(SharedOverlay_Destroy(m_state, ulChild, true), VROverlayError_None);
    EXPECT_FALSE(m_state.GetOverlay(ulParent));
}

TEST_F(SharedOverlays, OnlyRealFlagChangesCountAndHeldSlotsAreNotFree) {
    const VROverlayHandle_t ulOverlay = Create("key");
    for (const bool bSet : {true, true, false, false})
        SetOverlayFlags(m_state, ulOverlay, VROverlayFlags_NoBackside, bSet);
    EXPECT_EQ(m_state.ulOverlayFlagsChangeCount, 2u);

    SystemLayerOverlay_t& overlay = Get(ulOverlay);
    overlay.ucStateBits = OverlayState_KeepCurrentSlot;
    overlay.textureSlots[1].unReaderPids[4] = 9;
    EXPECT_EQ(overlay.FindFreeTextureSlot(), 2u);
    EXPECT_EQ(overlay.SetTexture(5, 1, {}), VROverlayError_InvalidParameter);
}

TEST_F(SharedOverlays, AToastShrinksBackTheWayItGrew) {
    const ToastPlacements_t grow{Matrix34_FromScale({{0.01f, 0.01f, 0.01f}}), k_identityMatrix34};
    StartNotificationTransition(m_state, grow);
    m_state.ulToastOverlay = Create("toast");
    m_state.unCurrentToastId = 3;
    m_state.notifications[7] = {
        .unId = 3, .eState = ENotificationState::Shown, .ulContentOverlay = Create("content")};

    StartNotificationTransition(m_state, grow);
    StartNotificationTransition(m_state, std::nullopt);
    const SystemLayerOverlay_t& content = Get(m_state.notifications[7].ulContentOverlay);
    EXPECT_TRUE(Matrix34_IsNear(content.mTransform, grow.end, 1e-6f));
    EXPECT_TRUE(Matrix34_IsNear(content.mTransformTarget, grow.start, 1e-6f));
    EXPECT_GT(content.nAnimationEndTicks, content.nAnimationStartTicks);
    EXPECT_EQ(Get(m_state.ulToastOverlay).nAnimationStartTicks, 0);
}

} // namespace
