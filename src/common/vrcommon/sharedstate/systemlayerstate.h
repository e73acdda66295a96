#pragma once

#include "tandril/internal/overlayinternal.h"
#include "vrcommon/math/curvedpanel.h"
#include "vrcommon/math/quaternion.h"
#include "vrcore/ipc/sharedblock.h"
#include "vrcore/ipc/sharedcheckedword.h"

#include <array>
#include <utility>

// The initialisers below are the values that a new overlay, and a block that the compositor has set
// up, start with. A block that a client made first is all zero until then.

inline constexpr vr::HmdColor_t k_opaqueWhite{1, 1, 1, 1};

constexpr vr::VROverlayHandle_t MakeOverlayHandle(uint32_t unSerial, uint32_t unSlot) {
    return uint64_t{unSerial} << 32 | unSlot;
}

/// Nothing for a value that no overlay can have as its handle.
constexpr std::optional<uint32_t> GetOverlaySlot(vr::VROverlayHandle_t ulOverlay) {
    const auto unSlot = static_cast<uint32_t>(ulOverlay);
    return ulOverlay >> 32 && unSlot < vr::k_unMaxOverlayCount ? std::optional(unSlot)
                                                               : std::nullopt;
}

/// What is searched when an overlay is looked up, and what the laser pointer needs of it.
struct SystemLayerOverlayKey_t {
    vr::VRTextureBounds_t textureBounds = vr::k_fullTextureBounds;
    vr::HmdVector2_t vMouseScale{{1, 1}};
    vr::VROverlayHandle_t ulCursorOverlay = 0;
    float fTexelAspect = 1;
    uint32_t unSerial = 0; ///< 0 while the slot is free.
    std::array<char, vr::k_unMaxOverlayKeyLength> rchKey{};
};
static_assert(sizeof(SystemLayerOverlayKey_t) == 168);

struct OverlayTextureSlot_t {
    vr::SharedTextureHandle_t ulTexture;
    vr::VRTextureBounds_t slotTextureBounds;
    std::array<uint32_t, 5> unReaderPids; ///< Who views it; the slot is free while all are 0.
};
static_assert(sizeof(OverlayTextureSlot_t) == 48);

struct TextureReader_t {
    uint32_t unSlot;
    uint32_t unPosition; ///< Among the slot's readers.
};

/// What an overlay's key says about its owner.
enum class EOverlayKeyClass : uint8_t {
    Other = 0,
    GamepadUIMain = 1,
    GamepadUI = 2,
    DesktopGame = 3,
    Desktop = 4,
};

enum EOverlayStateBit : uint8_t {
    OverlayState_CompositorOwnsTexture = 1 << 0,
    OverlayState_SecondaryPass = 1 << 1,
    OverlayState_KeepCurrentSlot = 1 << 2,
    OverlayState_Shown = 1 << 3,

    // Written each frame by the system layer.
    OverlayState_Viewed = 1 << 4,
    OverlayState_Rendered = 1 << 5,
    OverlayState_Visible = 1 << 6,
    OverlayState_SecondaryNode = 1 << 7,
};

enum EOverlayCursorBit : uint8_t {
    OverlayCursor_PositionOverridden = 1 << 0,
};

enum EOverlayTextureBit : uint8_t {
    /// Whoever made the current texture may paint it again without installing it anew, so the
    /// compositor draws it afresh in every frame.
    OverlayTexture_WrittenInPlace = 1 << 0,
};

struct SystemLayerOverlay_t {
    std::array<char, vr::k_unMaxOverlayNameLength> rchName{};
    std::array<OverlayTextureSlot_t, 5> textureSlots{};
    int64_t nLastViewAcquireTicks = 0;
    uint32_t unCurrentTextureSlot = 0;
    uint32_t unFlags = 0; ///< vr::VROverlayFlags.

    float fWidthInMeters = 1;
    float fCurvature = 0;
    float fCurvatureExtra = 0;
    std::array<float, 3> fColor{1, 1, 1};
    float fAlpha = 1;
    vr::EColorSpace eTextureColorSpace{};
    vr::EOverlayStereoscopy eStereoscopy{};
    float fDashboardValue = 0;
    vr::HmdQuaternion_t qOrientation = k_identityQuaternion;
    vr::HmdVector3_t vOrientationOffset{};
    vr::VROverlayInputMethod eInputMethod{};
    vr::VROverlayType eOverlayKind{};
    uint32_t unSortOrder = 0;
    vr::HmdVector2_t vCursorHotspot{{0.5f, 0.5f}};
    vr::HmdVector2_t vCursorPositionOverride{};

    vr::VROverlayTransformType eTransformType{};
    vr::ETrackingUniverseOrigin eTrackingOrigin = vr::TrackingUniverseStanding;
    vr::TrackedDeviceIndex_t unTrackedDevice = vr::k_unTrackedDeviceIndexInvalid;
    /// Raised with each texture installed in a slot, once its pixels are there: the compositor
    /// keeps its picture of an overlay until this changes.
    uint32_t unTextureInstalls = 0;
    vr::VROverlayHandle_t ulParentOverlay = 0;
    vr::HmdVector2_t vSubviewPosition{};
    vr::HmdMatrix34_t mTransform = k_identityMatrix34;       ///< Where an animation starts,
    vr::HmdMatrix34_t mTransformTarget = k_identityMatrix34; ///< and where it ends.
    vr::OverlayProjection_t vProjection{-0.5f, 0.5f, -0.5f, 0.5f};
    int64_t nAnimationStartTicks = 0; ///< 0 for no animation.
    int64_t nAnimationEndTicks = 0;
    int64_t nVisibleTicks = 0;
    std::array<char, 128> rchComponentName{};
    /// Where the system layer put it in the last frame, in the standing space.
    CurvedPanel placement{.bounds = {0, 1, 0, 1}};

    vr::VROverlayHandle_t ulThumbnailOverlay = 0;
    uint32_t unRenderingPid = 0; ///< May set textures too.
    uint32_t unCreatorPid = 0;
    uint32_t unAuxiliaryValue = 0;
    uint32_t unMaskPrimitiveCount = 0;
    std::array<vr::OverlayMaskPrimitive_t, vr::k_unMaxOverlayMaskPrimitives> maskPrimitives{};
    uint32_t unInternalFlags = 0; ///< vr::EOverlayInternalFlags.
    EOverlayKeyClass eKeyClass{};
    uint8_t ucStateBits = 0;   ///< EOverlayStateBit.
    uint8_t ucCursorBits = 0;  ///< EOverlayCursorBit.
    uint8_t ucTextureBits = 0; ///< EOverlayTextureBit, of the current texture.

    bool MayRender(uint32_t unPid) const {
        return unPid == unCreatorPid || unPid == unRenderingPid;
    }

    OverlayTextureSlot_t& GetCurrentSlot() {
        return textureSlots[unCurrentTextureSlot % textureSlots.size()];
    }

    /// Fills the slot, without readers, and makes it the current one. A texture whose maker may
    /// paint it again unannounced is written in place.
    vr::EVROverlayError SetTexture(uint32_t unSlot, vr::SharedTextureHandle_t ulTexture,
                                   const vr::VRTextureBounds_t& bounds,
                                   bool bWrittenInPlace = false);
    /// Makes the slot, whose texture has been filled, the one shown.
    void InstallTexture(uint32_t unSlot, bool bWrittenInPlace);
    std::optional<uint32_t> FindFreeTextureSlot() const;

    /// The first place where that process is among the readers.
    std::optional<TextureReader_t> FindTextureSlot(uint32_t unReaderPid) const;
};
static_assert(offsetof(SystemLayerOverlay_t, qOrientation) == 424);
static_assert(offsetof(SystemLayerOverlay_t, unTextureInstalls) == 508);
static_assert(offsetof(SystemLayerOverlay_t, placement) == 792);
static_assert(offsetof(SystemLayerOverlay_t, ucTextureBits) == 1551);
static_assert(sizeof(SystemLayerOverlay_t) == 1552);

enum class ENotificationState : uint32_t { Free, Pending, Shown, Finished };

struct SystemLayerNotification_t {
    vr::VRNotificationId_t unId;
    ENotificationState eState;
    vr::EVRNotificationType eType;
    std::array<char, vr::k_unMaxNotificationTextLength> rchText;
    uint32_t unStyle;
    int64_t nPhaseTicks; ///< When its toast last changed phase.
    vr::VROverlayHandle_t ulOwnerOverlay;
    uint64_t ulUserValue;
    uint32_t unImageSize; ///< Of the image's block; 0 for no image.
    SharedFlag_t bImageDelivered;
    vr::VROverlayHandle_t ulContentOverlay; ///< 0 for the system's toast overlay.
    int64_t nDisplayTicks;                  ///< 0 for the default.
};
static_assert(offsetof(SystemLayerNotification_t, bImageDelivered) == 300);
static_assert(sizeof(SystemLayerNotification_t) == 320);

enum class EToastPhase : uint32_t { Idle, Appearing, Displayed, Disappearing };
enum class EKeyboardMode : uint32_t { Hidden, ForOverlay, ForApplication };

/// The model that an application shows around the user while it loads.
struct StageOverride_t {
    uint32_t unPid = 0;
    vr::HmdColor_t primaryColor = k_opaqueWhite;
    vr::HmdColor_t secondaryColor = k_opaqueWhite;
    float flInnerRadius = 0;
    float flOuterRadius = 0;
    float flFresnel = 0;
    SharedFlag_t bBackfaceCulling = false;
    SharedFlag_t bGreyscale = false;
    SharedFlag_t bWireframe = false;
    vr::HmdMatrix34_t transform = k_identityMatrix34;
    std::array<char, 260> rchPath{}; ///< Empty for none.
};
static_assert(offsetof(StageOverride_t, bBackfaceCulling) == 48 &&
              offsetof(StageOverride_t, bWireframe) == 50);

/// Overlays, toasts, the keyboard and the rest of what the compositor draws over the scene. Clients
/// read and write it directly.
struct SystemLayerSharedState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_SystemLayerState", "VR_SystemLayerMutex"};

    uint32_t unStructSize = sizeof(SystemLayerSharedState_t);
    uint32_t unNextSceneGraphId = 20000;
    vr::TrackedDeviceIndex_t unPrimaryDashboardDevice = vr::k_unTrackedDeviceIndexInvalid;

    /// An overlay's handle is its serial in the high word and its slot in the low one.
    std::array<SystemLayerOverlayKey_t, vr::k_unMaxOverlayCount> overlayKeys;
    std::array<SystemLayerOverlay_t, vr::k_unMaxOverlayCount> overlays;
    uint32_t unNextOverlaySerial = 1;
    uint64_t ulOverlayFlagsChangeCount = 0;
    vr::VROverlayHandle_t ulPointerOverlay = 0; ///< Under the primary laser pointer.

    std::array<SystemLayerNotification_t, 128> notifications{};
    vr::VRNotificationId_t unNextNotificationId = 1;
    vr::VRNotificationId_t unCurrentToastId = 0;
    EToastPhase eToastPhase{};
    vr::VROverlayHandle_t ulToastOverlay = 0;
    SharedFlag_t bDismissCurrentToast = false;

    std::array<vr::VROverlayHandle_t, 2> ulKeyboardOverlays{};
    vr::VROverlayHandle_t ulKeyboardTargetOverlay = 0;
    uint32_t unCurrentKeyboard = 0;
    EKeyboardMode eKeyboardMode{};
    uint32_t unReserved = 0;
    std::array<char, 1024> rchKeyboardText{};
    uint32_t unKeyboardOwnerPid = 0;
    uint32_t unKeyboardFlags = 0;
    uint64_t ulKeyboardUserValue = 0;
    vr::EKeyboardInputMode eKeyboardInputMode{};
    vr::EKeyboardLineMode eKeyboardLineInputMode{};

    float flSceneFade = 1; ///< 1 less the scene's alpha.
    float flSceneFadeTarget = 1;
    float flOverlayFactor = 1;
    std::array<vr::HmdColor_t, 3> colorLayers{};
    uint32_t unSkyboxOverridePid = 0;
    /// In force while the first is not 0 (HasSkyboxOverride).
    std::array<vr::SharedTextureHandle_t, 6> ulSkyboxOverrideTextures{};
    std::array<vr::ETextureType, 6> eSkyboxOverrideTypes{vr::TextureType_Invalid};
    std::array<vr::EColorSpace, 6> eSkyboxOverrideColorSpaces{};

    // The three flags are also read without the lock.
    SharedFlag_t bForceBoundsVisible = false;
    SharedFlag_t bBoundsVisible = false;
    SharedFlag_t bOutsidePlayArea = false;
    std::array<float, 512> flBoundsAlpha{}; ///< Of the bounds as a whole, then of each wall.
    uint32_t unBoundsAlphaCount = 0;

    SharedFlag_t bDashboardSummonAllowed = true;
    uint32_t unDashboardSummonBlockerPid = 0;
    SharedFlag_t bHeadsetInUse = false;
    vr::EVREventType eLastPauseEvent{};

    SharedFlag_t bCameraRoomViewCapable = false;
    SharedFlag_t bRoomViewForSceneApps = false;
    SharedFlag_t bRoomViewDepthProjection = false;
    SharedFlag_t bCameraForCollisionBounds = false;
    SharedFlag_t bPassthroughPortalEnabled = false;
    SharedFlag_t bFrameFlag = false; ///< Cleared by the system layer in each frame.
    SharedFlag_t bDepthAugmentedPassthrough = false;
    uint32_t eRoomViewStyle = 0;
    vr::HmdColor_t vCameraBoundsColor{};
    float flCameraBoundsStrength = 0;
    float flCameraColorAlpha = 0;

    StageOverride_t stage;

    /// Each overlay's flags again, by its slot. What takes the input from the scene application
    /// reads them here, through OverlayFlagsAsSet, so that a record that another process wrote
    /// over takes nothing.
    std::array<SharedCheckedWord_t, vr::k_unMaxOverlayCount> checkedOverlayFlags{};

    /// bForceBoundsVisible again, 1 while a client holds the play area's walls in sight. The
    /// compositor reads it here, through AreBoundsForcedVisible: any byte that another process
    /// left in the flag, 1 among them, would hold the walls there for good, since a client writes
    /// the flag only when it changes its mind.
    SharedCheckedWord_t checkedForceBoundsVisible{};

    /// The overlay's flags as its owner last set them; none where another process wrote over them.
    uint32_t OverlayFlagsAsSet(uint32_t unSlot) const {
        return unSlot < checkedOverlayFlags.size() ? checkedOverlayFlags[unSlot].Load() : 0;
    }

    /// Null for a handle that names no overlay, or one that is gone.
    const SystemLayerOverlay_t* GetOverlay(vr::VROverlayHandle_t ulOverlay) const;
    SystemLayerOverlay_t* GetOverlay(vr::VROverlayHandle_t ulOverlay) {
        return const_cast<SystemLayerOverlay_t*>(std::as_const(*this).GetOverlay(ulOverlay));
    }

    /// Empty for such a handle.
    std::string_view GetOverlayKey(vr::VROverlayHandle_t ulOverlay) const;

    /// Whether the keyboard is shown: a mode that another process wrote over reads as hidden.
    bool IsKeyboardShown() const {
        return eKeyboardMode == EKeyboardMode::ForOverlay ||
               eKeyboardMode == EKeyboardMode::ForApplication;
    }

    /// Whether a client holds the play area's walls in sight; not where another process wrote over
    /// what it set.
    bool AreBoundsForcedVisible() const { return checkedForceBoundsVisible.Load() == 1; }

    /// As a client holds the walls in sight, or lets them go.
    void SetBoundsForcedVisible(bool bForce) {
        bForceBoundsVisible = bForce;
        checkedForceBoundsVisible.Store(bForce ? 1 : 0);
    }

    /// Whether a client's skybox shows in place of the system's sky.
    bool HasSkyboxOverride() const { return ulSkyboxOverrideTextures[0] != 0; }

    /// Calls function(handle, record) for each overlay. It may destroy overlays.
    template <class Function>
    void ForEachOverlay(Function function) {
        for (uint32_t unSlot = 0; unSlot < vr::k_unMaxOverlayCount; ++unSlot) {
            if (const uint32_t unSerial = overlayKeys[unSlot].unSerial)
                function(MakeOverlayHandle(unSerial, unSlot), overlays[unSlot]);
        }
    }

    /// The one that is in use, or was last.
    vr::VROverlayHandle_t GetKeyboardOverlay() const {
        return ulKeyboardOverlays[unCurrentKeyboard % ulKeyboardOverlays.size()];
    }
};

static_assert(offsetof(SystemLayerSharedState_t, overlays) == 21520);
static_assert(offsetof(SystemLayerSharedState_t, notifications) == 220200);
static_assert(offsetof(SystemLayerSharedState_t, ulKeyboardOverlays) == 261192);
static_assert(offsetof(SystemLayerSharedState_t, flSceneFade) == 262280);
static_assert(offsetof(SystemLayerSharedState_t, bDismissCurrentToast) == 261184);
static_assert(offsetof(SystemLayerSharedState_t, bForceBoundsVisible) == 262440);
static_assert(offsetof(SystemLayerSharedState_t, bOutsidePlayArea) == 262442);
static_assert(offsetof(SystemLayerSharedState_t, bDashboardSummonAllowed) == 264496);
static_assert(offsetof(SystemLayerSharedState_t, bHeadsetInUse) == 264504);
static_assert(offsetof(SystemLayerSharedState_t, bCameraRoomViewCapable) == 264512);
static_assert(offsetof(SystemLayerSharedState_t, bFrameFlag) == 264517);
static_assert(offsetof(SystemLayerSharedState_t, bDepthAugmentedPassthrough) == 264518);
static_assert(offsetof(SystemLayerSharedState_t, stage.rchPath) == 264648);
static_assert(offsetof(SystemLayerSharedState_t, checkedOverlayFlags) == 264912);
static_assert(offsetof(SystemLayerSharedState_t, checkedForceBoundsVisible) ==
              264912 + 8 * vr::k_unMaxOverlayCount);
static_assert(sizeof(SystemLayerSharedState_t) == 264912 + 8 * vr::k_unMaxOverlayCount + 8);

/// Gives the block its starting values, unless a compositor has done so already.
void SystemLayerState_Initialize(SystemLayerSharedState_t& state);
