/*
 * Rebuilds the tables and records of direct-mode versions 1 to 8 from shared pieces. Versions 1 to
 * 4 grow by appending to one table, while those from 5 on start with the same four swap texture
 * functions and then differ in how a layer is submitted. Templates choose the record or argument
 * that changed between versions without altering the order of functions. Positions, signatures and
 * record sizes all have to stay as they are, because both sides of a call rely on them.
 */
#pragma once

#include "tandril/driverdevice.h"

// The earlier direct-mode components. Operations mean what they do in IVRDriverDirectModeComponent.
namespace vr {

/// Until version 6.
struct SwapTextureSet_006_t {
    // The length comes from the current SharedTextureSet_t, so changing that constant would also
    // change this old record and the amount that CreateSwapTextureSet may write to a caller's
    // memory.
    SharedTextureHandle_t rulTextures[SharedTextureSet_t::k_unTextureCount];
};

struct DriverDirectEye_005_t {
    SharedTextureHandle_t ulColorTexture;
    SharedTextureHandle_t ulDepthTexture;
    VRTextureBounds_t bounds;
    HmdMatrix44_t matProjection;
};
// Two 8-byte handles, 16 bytes of bounds and a 64-byte matrix make 96, with no padding.
static_assert(sizeof(DriverDirectEye_005_t) == 96);

/// From version 6 to 8.
struct DriverDirectEye_008_t : DriverDirectEye_005_t {
    HmdMatrix34_t xfHeadPose;
};
// The inherited part fills bytes 0 to 95 and the 48-byte pose follows at 96, which gives 144. As
// the elements of an eyes array are 144 bytes apart here and 96 in version 5, the two arrays
// cannot stand in for each other.
static_assert(sizeof(DriverDirectEye_008_t) == 144);

/// The base of a table that starts with its own operations.
struct NoOperations_t {};

/// The operations of versions 1 and 2, after those of Base.
template <class Base>
class IVRFirstDirectModeOperations : public Base {
public:
    // First entry of the table when Base is NoOperations_t, and eighth when Base is
    // IVRDisplayComponent_002, which brings seven of its own.
    virtual void CreateSwapTextureSet(uint32_t unPid, uint32_t unFormat, uint32_t unWidth,
                                      uint32_t unHeight, SwapTextureSet_006_t* pSet) = 0;
    virtual void DestroySwapTextureSet(SharedTextureHandle_t ulTexture) = 0;
    virtual void DestroyAllSwapTextureSets(uint32_t unPid) = 0;
    // References to arrays make the compiler reject any length but two; the results are written
    // into the caller's runIndices.
    virtual void GetNextSwapTextureSetIndex(const SharedTextureHandle_t (&rulTextures)[2],
                                            uint32_t (&runIndices)[2]) = 0;
    virtual void SubmitLayer(const SharedTextureHandle_t (&rulTextures)[2],
                             const VRTextureBounds_t (&bounds)[2],
                             const HmdMatrix34_t* pHeadPose) = 0;
    virtual void Present(SharedTextureHandle_t ulSyncTexture) = 0;

protected:
    ~IVRFirstDirectModeOperations() = default;
};

using IVRDriverDirectModeComponent_001 = IVRFirstDirectModeOperations<NoOperations_t>;
using IVRDriverDirectModeComponent_002 = IVRDriverDirectModeComponent_001;

class IVRDriverDirectModeComponent_003 : public IVRDriverDirectModeComponent_002 {
public:
    // Appended as the seventh entry, so the first six stay where versions 1 and 2 have them.
    virtual void PostPresent() = 0;

protected:
    ~IVRDriverDirectModeComponent_003() = default;
};

class IVRDriverDirectModeComponent_004 : public IVRDriverDirectModeComponent_003 {
public:
    virtual void GetFrameTiming(DriverDirectFrameTiming_t* pTiming) = 0;

protected:
    ~IVRDriverDirectModeComponent_004() = default;
};

/// How every version from 5 on begins.
template <class Set>
class IVRSwapTextureSetOperations {
public:
    virtual void CreateSwapTextureSet(uint32_t unPid, const SwapTextureSetDesc_t* pDesc,
                                      Set* pSet) = 0;
    virtual void DestroySwapTextureSet(SharedTextureHandle_t ulTexture) = 0;
    virtual void DestroyAllSwapTextureSets(uint32_t unPid) = 0;
    virtual void GetNextSwapTextureSetIndex(const SharedTextureHandle_t (&rulTextures)[2],
                                            uint32_t (&runIndices)[2]) = 0;

protected:
    ~IVRSwapTextureSetOperations() = default;
};

// Has the same eight functions in the same positions as version 4, but CreateSwapTextureSet and
// SubmitLayer take other arguments. It therefore cannot derive from version 4, and a pointer to
// one must not be used as the other.
class IVRDriverDirectModeComponent_005 : public IVRSwapTextureSetOperations<SwapTextureSet_006_t> {
public:
    virtual void SubmitLayer(const DriverDirectEye_005_t (&eyes)[2],
                             const HmdMatrix34_t* pHeadPose) = 0;
    virtual void Present(SharedTextureHandle_t ulSyncTexture) = 0;
    virtual void PostPresent() = 0;
    virtual void GetFrameTiming(DriverDirectFrameTiming_t* pTiming) = 0;

protected:
    ~IVRDriverDirectModeComponent_005() = default;
};

/// Versions 6 to 8, in which each eye has its own pose.
template <class Set, class... PostPresentArguments>
class IVRPosedDirectModeOperations : public IVRSwapTextureSetOperations<Set> {
public:
    virtual void SubmitLayer(const DriverDirectEye_008_t (&eyes)[2]) = 0;
    virtual void Present(SharedTextureHandle_t ulSyncTexture) = 0;
    // An empty pack gives PostPresent() for versions 6 and 7; version 8 fills it with one pointer
    // to DriverDirectThrottling_t. The position in the table is the same either way.
    virtual void PostPresent(PostPresentArguments... arguments) = 0;
    virtual void GetFrameTiming(DriverDirectFrameTiming_t* pTiming) = 0;

protected:
    ~IVRPosedDirectModeOperations() = default;
};

using IVRDriverDirectModeComponent_006 = IVRPosedDirectModeOperations<SwapTextureSet_006_t>;
using IVRDriverDirectModeComponent_007 = IVRPosedDirectModeOperations<SwapTextureSet_t>;
using IVRDriverDirectModeComponent_008 =
    IVRPosedDirectModeOperations<SwapTextureSet_t, const DriverDirectThrottling_t*>;

inline constexpr char IVRDriverDirectModeComponent_001_Version[] =
    "IVRDriverDirectModeComponent_001";
// Versions 1 and 2 are one and the same C++ type, so nothing but this string tells them apart.
inline constexpr char IVRDriverDirectModeComponent_002_Version[] =
    "IVRDriverDirectModeComponent_002";
inline constexpr char IVRDriverDirectModeComponent_003_Version[] =
    "IVRDriverDirectModeComponent_003";
inline constexpr char IVRDriverDirectModeComponent_004_Version[] =
    "IVRDriverDirectModeComponent_004";
inline constexpr char IVRDriverDirectModeComponent_005_Version[] =
    "IVRDriverDirectModeComponent_005";
inline constexpr char IVRDriverDirectModeComponent_006_Version[] =
    "IVRDriverDirectModeComponent_006";
inline constexpr char IVRDriverDirectModeComponent_007_Version[] =
    "IVRDriverDirectModeComponent_007";
inline constexpr char IVRDriverDirectModeComponent_008_Version[] =
    "IVRDriverDirectModeComponent_008";

} // namespace vr
