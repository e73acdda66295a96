/*
 * Describes a room of 4 by 3 metres around the origin, as a document with one universe.
 */
#include "driver_null/playarea.h"

#include "vrcommon/chaperone/chaperoneuniverse.h"
#include "vrcommon/math/matrix34.h"
#include "vrcore/json.h"

std::string DescribeSimulatedPlayArea() {
    constexpr float x = 2.0f, z = 1.5f;
    constexpr vr::HmdVector2_t k_floor[] = {{{-x, -z}}, {{-x, z}}, {{x, z}}, {{x, -z}}};

    CChaperoneUniverse universe(k_ulSimulatedUniverseId);
    // The raw origin is on the floor, so the standing zero needs no offset, while the seated one
    // lies at the head.
    universe.SetZeroPose(vr::TrackingUniverseStanding, k_identityMatrix34);
    universe.SetZeroPose(vr::TrackingUniverseSeated,
                         Matrix34_FromTranslation({{0, k_flEyeHeight, 0}}));
    universe.SetPlayAreaSize({{2 * x, 2 * z}});
    universe.SetBounds(Chaperone_BuildWallQuads(k_floor));
    return Json_ToCompactString(WriteChaperoneDocument({{k_ulSimulatedUniverseId, universe}}));
}
