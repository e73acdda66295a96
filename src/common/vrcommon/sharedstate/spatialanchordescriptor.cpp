/*
 * Converts anchor descriptors between text and structure. Parsing splits the text at the
 * separator, checks the mark, then lets the second piece decide whether a driver or
 * ParseGenericPose deals with the rest. The formatter and the parser share the key constants, so a
 * changed key would make texts that applications already keep unreadable.
 */
#include "vrcommon/sharedstate/spatialanchordescriptor.h"

#include "vrcore/strings.h"

#include <sstream>

namespace {

constexpr char k_pchMark[] = "VRANCHOR";
constexpr char k_pchGeneric[] = "generic";
constexpr char k_pchDriverKey[] = "driver:";
constexpr char k_pchUniverseKey[] = "universe:";
constexpr char k_pchRotationKey[] = "q:";
constexpr char k_pchPositionKey[] = "v:";

/// Whatever locale the application has chosen.
std::stringstream MakeStream(const std::string& sText = {}) {
    // The classic locale keeps the decimal point a point and the digits ungrouped, so a text
    // written under one locale reads back under another.
    std::stringstream stream(sText);
    stream.imbue(std::locale::classic());
    return stream;
}

// Gives what follows the key, which may be empty; nothing means that the piece has another key.
std::optional<std::string> GetValue(const std::string& sPiece, std::string_view svKey) {
    return sPiece.starts_with(svKey) ? std::optional(sPiece.substr(svKey.size())) : std::nullopt;
}

// Takes the pieces in any order and passes over those with unknown keys. The universe may be
// absent, but without both a rotation and a position the pose keeps the error it came with.
void ParseGenericPose(std::span<const std::string> pieces, SpatialAnchorPose_t& pose) {
    bool bHasRotation = false;
    bool bHasPosition = false;
    for (const std::string& sPiece : pieces) {
        if (const auto sUniverse = GetValue(sPiece, k_pchUniverseKey)) {
            pose.ulRequiredUniverseId = StringToUint64(*sUniverse);
        } else if (const auto sRotation = GetValue(sPiece, k_pchRotationKey)) {
            // Cleared first, so that a repeated piece replaces the earlier one whole.
            vr::HmdQuaternion_t& q = pose.qRotation = {};
            MakeStream(*sRotation) >> q.w >> q.x >> q.y >> q.z;
            bHasRotation = true;
        } else if (const auto sPosition = GetValue(sPiece, k_pchPositionKey)) {
            vr::HmdVector3d_t& position = pose.vTranslation = {};
            MakeStream(*sPosition) >> position.v[0] >> position.v[1] >> position.v[2];
            bHasPosition = true;
        }
    }
    if (bHasRotation && bHasPosition)
        pose.eError = vr::VRSpatialAnchorError_None;
}

} // namespace

std::optional<AnchorDescriptor_t> ParseAnchorDescriptor(std::string_view svDescriptor) {
    const std::vector<std::string> pieces = SplitString(svDescriptor, k_chAnchorSeparator);
    if (pieces.size() < 2 || pieces[0] != k_pchMark)
        return std::nullopt;

    // The size check above makes this offset valid; with just two pieces the rest is empty.
    const auto rest = std::span(pieces).subspan(2);
    // The pose starts out unavailable, and only ParseGenericPose lifts that, so a driver's
    // descriptor keeps the error.
    AnchorDescriptor_t descriptor{
        .sDriver = GetValue(pieces[1], k_pchDriverKey),
        .pose = {.nDriverIndex = SpatialAnchorPose_t::k_nNoDriver,
                 .nExpiryTicks = SpatialAnchorPose_t::k_nNeverExpires,
                 .eError = vr::VRSpatialAnchorError_PoseUnavailable},
    };
    if (descriptor.sDriver)
        descriptor.bHasDriverText = !rest.empty() && !rest.front().empty();
    else if (pieces[1] == k_pchGeneric)
        ParseGenericPose(rest, descriptor.pose);
    else
        return std::nullopt;
    return descriptor;
}

// The quaternion goes out with w first, the order in which ParseGenericPose reads it.
std::string FormatGenericAnchorDescriptor(const SpatialAnchorPose_t& pose) {
    const vr::HmdQuaternion_t& q = pose.qRotation;
    const auto& [flX, flY, flZ] = pose.vTranslation.v;
    std::stringstream text = MakeStream();
    text << k_pchMark << k_chAnchorSeparator << k_pchGeneric;
    text << k_chAnchorSeparator << k_pchUniverseKey << pose.ulRequiredUniverseId;
    text << k_chAnchorSeparator << k_pchRotationKey << q.w << ' ' << q.x << ' ' << q.y << ' '
         << q.z;
    text << k_chAnchorSeparator << k_pchPositionKey << flX << ' ' << flY << ' ' << flZ;
    return text.str();
}

// Ends in the separator, so the driver's text can be appended as it is.
std::string GetDriverAnchorPrefix(const std::string& sDriver) {
    return std::string(k_pchMark) + k_chAnchorSeparator + k_pchDriverKey + sDriver +
           k_chAnchorSeparator;
}
