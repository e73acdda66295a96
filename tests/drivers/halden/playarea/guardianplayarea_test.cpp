#include "drivers/halden/playarea/guardianplayarea.h"
#include "headsetfakes.h"
#include "sim/libovr/haldenstandin.h"
#include "support/logcapture.h"
#include "vrcore/files.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

constexpr vr::PropertyContainerHandle_t k_ulHeadset = 0x0001'0000'0000'0007;

// Double precision, as the values are read from JSON; y is the height and x and z lie on the
// floor.
struct Point3_t {
    double x, y, z;
};

/// A 3 x 2 m room whose centre lies off the origin, its outer boundary 40 points along the
/// walls, from the corner at (-1.5, -1) round to the last point before it.
constexpr OvrVector3f_t k_roomCentre = {0.25f, 0.0f, -0.5f};

// The steps, 12 along the 3 m walls and 8 along the 2 m ones, put a point every 0.25 m and make 40
// in all. An edge leaves out its end, which the next edge supplies as its start, so no corner
// comes twice. The last point is 7/8 along the final edge, at z = 1 - 2 * 7/8 = -0.75 from the
// centre.
std::vector<OvrVector3f_t> RoomOutline() {
    const float corners[4][2] = {{-1.5f, -1}, {1.5f, -1}, {1.5f, 1}, {-1.5f, 1}};
    const int steps[4] = {12, 8, 12, 8};
    std::vector<OvrVector3f_t> points;
    for (int nEdge = 0; nEdge < 4; ++nEdge) {
        const float* from = corners[nEdge];
        // The remainder leads the fourth edge back to the first corner.
        const float* to = corners[(nEdge + 1) % 4];
        for (int nStep = 0; nStep < steps[nEdge]; ++nStep) {
            const float t = float(nStep) / float(steps[nEdge]);
            points.push_back({k_roomCentre.x + from[0] + (to[0] - from[0]) * t, 0,
                              k_roomCentre.z + from[1] + (to[1] - from[1]) * t});
        }
    }
    return points;
}

// The corners of the same rectangle, in the same order as the outline goes round.
std::vector<OvrVector3f_t> RoomPlayArea() {
    return {{k_roomCentre.x - 1.5f, 0, k_roomCentre.z - 1},
            {k_roomCentre.x + 1.5f, 0, k_roomCentre.z - 1},
            {k_roomCentre.x + 1.5f, 0, k_roomCentre.z + 1},
            {k_roomCentre.x - 1.5f, 0, k_roomCentre.z + 1}};
}

// Makes the boundary one that the runtime reports as valid. The copy does not check the room in
// the target array, so the points have to fit into it; entries past the new count stay as they
// were.
void SetBoundary(HaldenBoundary_t& boundary, const std::vector<OvrVector3f_t>& points,
                 OvrVector3f_t dimensions) {
    boundary.nResult = OvrSuccess;
    boundary.unPointCount = uint32_t(points.size());
    std::copy(points.begin(), points.end(), boundary.points.begin());
    boundary.dimensions = dimensions;
}

/// As the system's play-area store reads it: the universe's values, independently derived.
uint64_t ExpectedUniverseId(const HaldenControl_t& control) {
    // The checksum depends on the order of what is added: the outer boundary's dimensions, the
    // play area's, then the outer points and the play area's points. Another order would give
    // another id for the same room.
    uLong crc = crc32(0, nullptr, 0);
    const auto add = [&crc](const OvrVector3f_t& vector) {
        // Takes the raw bytes of the three floats, so a change in the last bit of one coordinate
        // already gives another id.
        crc = crc32(crc, reinterpret_cast<const Bytef*>(&vector), sizeof(vector));
    };
    add(control.outerBoundary.dimensions);
    add(control.playArea.dimensions);
    for (uint32_t unAt = 0; unAt < control.outerBoundary.unPointCount; ++unAt)
        add(control.outerBoundary.points[unAt]);
    for (uint32_t unAt = 0; unAt < control.playArea.unPointCount; ++unAt)
        add(control.playArea.points[unAt]);
    // The lower 32 bits of the constant are zero, so the sum keeps its upper half as it is and
    // holds the checksum in the lower one.
    return 0x80C0C0C100000000ull + crc;
}

// Reads each wall as however many points the file gives it; the matcher below is what insists on
// four.
std::vector<std::vector<Point3_t>> WallsOf(const Json::Value& universe) {
    std::vector<std::vector<Point3_t>> walls;
    for (const Json::Value& quad : JsonAsArray(JsonMember(universe, "collision_bounds"))) {
        std::vector<Point3_t>& wall = walls.emplace_back();
        for (const Json::Value& point : JsonAsArray(quad))
            wall.push_back(
                {JsonAsDouble(point[0]), JsonAsDouble(point[1]), JsonAsDouble(point[2])});
    }
    return walls;
}

/// The quads of walls of that height along the closed loop.
std::vector<std::vector<Point3_t>> Loop(const std::vector<std::pair<double, double>>& corners,
                                        double dHeight) {
    std::vector<std::vector<Point3_t>> walls;
    for (size_t unAt = 0; unAt < corners.size(); ++unAt) {
        const auto [x0, z0] = corners[unAt];
        const auto [x1, z1] = corners[(unAt + 1) % corners.size()];
        // Each wall goes up at its first corner and down at its second: floor, top, top, floor.
        // Five corners give five walls, the last of them back to the first corner.
        walls.push_back({{x0, 0, z0}, {x0, dHeight, z0}, {x1, dHeight, z1}, {x1, 0, z1}});
    }
    return walls;
}

// Walls and points must come in the expected order; the same loop begun at another corner does not
// match. The tolerance of 0.00001 allows for coordinates that passed through single precision.
MATCHER_P(WallsNear, expected, "") {
    // The counts are compared first, as the loop indexes both lists with the same number.
    if (arg.size() != expected.size())
        return false;
    for (size_t unWall = 0; unWall < arg.size(); ++unWall) {
        if (arg[unWall].size() != 4)
            return false;
        for (size_t unPoint = 0; unPoint < 4; ++unPoint) {
            const Point3_t& a = arg[unWall][unPoint];
            const Point3_t& b = expected[unWall][unPoint];
            if (std::abs(a.x - b.x) > 1e-5 || std::abs(a.y - b.y) > 1e-5 ||
                std::abs(a.z - b.z) > 1e-5)
                return false;
        }
    }
    return true;
}

class GuardianPlayArea : public CHaldenStandIn<LibOvrApi_t> {
protected:
    // The boundaries are scripted before the session starts. The outer boundary's middle
    // dimension, 2.5, is the height that the walls are expected to have; the play area is flat and
    // has none.
    void SetUp() override {
        CHaldenStandIn::SetUp();
        Control([](HaldenControl_t& control) {
            SetBoundary(control.outerBoundary, RoomOutline(), {3, 2.5f, 2});
            SetBoundary(control.playArea, RoomPlayArea(), {3, 0, 2});
        });
        m_pSession = std::make_unique<CBoundSession>(*m_pApi, Start());
        // The play area object works on the session made just before. As the later member it is
        // also destroyed first.
        m_pPlayArea = std::make_unique<CGuardianPlayArea>(*m_pSession, &m_properties, k_ulHeadset,
                                                          m_folders.TempPath());
    }

    Json::Value ReadFile() const {
        Json::Value root;
        EXPECT_EQ(Json_ReadFile(m_pPlayArea->GetFilePath(), root), JsonResult_Ok);
        return root;
    }

    // Returns a reference into the root it was given, so the root has to outlive it. A temporary
    // root will do only where the value is read within the same expression.
    const Json::Value& Universe(const Json::Value& root) const {
        return JsonElement(JsonMember(root, "universes"), 0);
    }

    // The recorder keeps each value that was set, so the size tells how often an id was written
    // and the last entry which one holds now.
    std::vector<uint64_t> UniverseIds() const {
        return m_properties.Values<uint64_t>(vr::Prop_CurrentUniverseId_Uint64);
    }

    support::CLogCapture m_log;
    CPropertyRecorder m_properties;
    std::unique_ptr<CBoundSession> m_pSession;
    std::unique_ptr<CGuardianPlayArea> m_pPlayArea;
};

TEST_F(GuardianPlayArea, ActivationWritesTheRoomWithItsUniverseAndSimplifiedWalls) {
    const uint64_t ulExpected = Control(ExpectedUniverseId);
    m_pPlayArea->Activate(0);

    EXPECT_EQ(m_properties.LastString(vr::Prop_DriverProvidedChaperonePath_String),
              m_pPlayArea->GetFilePath());
    EXPECT_THAT(m_pPlayArea->GetFilePath(), testing::EndsWith("/driver_halden.vrchap"));
    EXPECT_THAT(UniverseIds(), testing::ElementsAre(ulExpected));
    // Activation also writes the visibility once, and the boundary is hidden at the start.
    EXPECT_THAT(m_properties.Values<bool>(vr::Prop_DriverShowsCollisionBounds_Bool),
                testing::ElementsAre(false));
    EXPECT_TRUE(m_log.Contains("Forcing chaperone update\n"));
    // The log shows only the lower 32 bits of the id, as a signed number, so a checksum of
    // 0x80000000 or more is logged as negative.
    EXPECT_TRUE(m_log.Contains(
        ("Chaperone updated with universe ID " + std::to_string(int32_t(uint32_t(ulExpected))))
            .c_str()));

    const Json::Value root = ReadFile();
    EXPECT_EQ(JsonAsString(JsonMember(root, "jsonid")), "chaperone_info");
    EXPECT_EQ(JsonAsInt32(JsonMember(root, "version")), 5);
    ASSERT_EQ(JsonAsArray(JsonMember(root, "universes")).size(), 1u);
    const Json::Value& universe = Universe(root);
    EXPECT_EQ(JsonAsUint64(JsonMember(universe, "universeID")), ulExpected);
    EXPECT_EQ(JsonAsDouble(JsonMember(universe, "play_area")[0]), 3.0);
    EXPECT_EQ(JsonAsDouble(JsonMember(universe, "play_area")[1]), 2.0);
    EXPECT_FALSE(JsonHasMember(universe, "seated"));
    const Json::Value& standing = JsonMember(universe, "standing");
    // The translation moves the room's centre to the origin, so it is the negative of the centre:
    // -0.25 in x and 0.5 in z.
    EXPECT_NEAR(JsonAsDouble(JsonMember(standing, "translation")[0]), -k_roomCentre.x, 1e-6);
    EXPECT_NEAR(JsonAsDouble(JsonMember(standing, "translation")[2]), -k_roomCentre.z, 1e-6);
    // The fallback of 1 makes a missing yaw fail, where a fallback of 0 would let it pass.
    EXPECT_EQ(JsonAsDouble(JsonMember(standing, "yaw"), 1), 0);
    // Centred on the play area: the four corners, and the last outline point, which the open
    // polyline keeps as its end.
    EXPECT_THAT(WallsOf(universe),
                WallsNear(Loop({{-1.5, -1}, {1.5, -1}, {1.5, 1}, {-1.5, 1}, {-1.5, -0.75}}, 2.5)));
}

TEST_F(GuardianPlayArea, OnlyAChangedGuardianIsWrittenAgainAtTheNextCheck) {
    m_pPlayArea->Activate(100);
    const uint64_t ulFirst = UniverseIds().back();

    // Unchanged: nothing is written, however often it is checked.
    m_pPlayArea->RunFrame(102);
    // True though nothing was written: an unchanged guardian counts as a success.
    EXPECT_TRUE(m_pPlayArea->UpdateChaperoneFromGuardian(false));
    EXPECT_EQ(UniverseIds().size(), 1u);

    // One point, changed in its last bit, is another guardian; it is seen at the 2 s check.
    Control([](HaldenControl_t& control) {
        float& x = control.outerBoundary.points[17].x;
        // The smallest step a float can take, far below anything visible in the walls; only the
        // checksum can notice it.
        x = std::nextafter(x, 10.0f);
    });
    const uint64_t ulSecond = Control(ExpectedUniverseId);
    EXPECT_NE(ulSecond, ulFirst);
    // One second after the check at 102, so the change is not looked for yet. The next frame, at
    // 104.01, is past the 2 s and finds it.
    m_pPlayArea->RunFrame(103);
    EXPECT_EQ(UniverseIds().size(), 1u);
    m_pPlayArea->RunFrame(104.01);
    EXPECT_THAT(UniverseIds(), testing::ElementsAre(ulFirst, ulSecond));
    EXPECT_TRUE(m_log.Contains("Guardian changed, updating chaperone\n"));
    EXPECT_EQ(JsonAsUint64(JsonMember(Universe(ReadFile()), "universeID")), ulSecond);

    // A dimension counts as much as a point.
    Control([](HaldenControl_t& control) { control.playArea.dimensions.x = 3.0001f; });
    // A direct call does not wait for the interval.
    EXPECT_TRUE(m_pPlayArea->UpdateChaperoneFromGuardian(false));
    EXPECT_EQ(UniverseIds().back(), Control(ExpectedUniverseId));
}

TEST_F(GuardianPlayArea, WithoutAValidGuardianTheDefaultSquareIsWrittenOnce) {
    // The query itself works, but its result is not plain success, so the guardian does not count
    // as valid.
    Control([](HaldenControl_t& control) { control.outerBoundary.nResult = 1001; });
    m_pPlayArea->Activate(0);
    EXPECT_THAT(UniverseIds(), testing::ElementsAre(1u));
    EXPECT_TRUE(m_log.Contains("No valid guardian bounds. Creating standing chaperone\n"));

    const Json::Value root = ReadFile();
    const Json::Value& universe = Universe(root);
    EXPECT_EQ(JsonAsUint64(JsonMember(universe, "universeID")), 1u);
    EXPECT_EQ(JsonAsDouble(JsonMember(universe, "play_area")[0]), 1.0);
    EXPECT_EQ(JsonAsDouble(JsonMember(universe, "play_area")[1]), 1.0);
    // The default has both poses, unlike the room, which has no seated one. The fallback of 1
    // again makes a missing value fail.
    for (const char* pchPose : {"seated", "standing"}) {
        const Json::Value& translation = JsonMember(JsonMember(universe, pchPose), "translation");
        EXPECT_EQ(JsonAsArray(translation).size(), 3u) << pchPose;
        for (const Json::Value& value : JsonAsArray(translation))
            EXPECT_EQ(JsonAsDouble(value, 1), 0) << pchPose;
    }
    // A square of 1 x 1 m about the origin with walls 2.43 m high. Its corners go round in the
    // other direction from the room's, and the matcher holds the file to that order.
    EXPECT_THAT(WallsOf(universe),
                WallsNear(Loop({{-0.5, -0.5}, {-0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}}, 2.43)));

    // Still invalid: nothing more. Valid again: the room at the next check.
    m_pPlayArea->RunFrame(2);
    // Two checks are due, at 2 and at 4, and neither writes the default again. The check at 6 then
    // finds the valid room and replaces it.
    m_pPlayArea->RunFrame(4);
    EXPECT_EQ(UniverseIds().size(), 1u);
    Control([](HaldenControl_t& control) { control.outerBoundary.nResult = OvrSuccess; });
    m_pPlayArea->RunFrame(6);
    EXPECT_THAT(UniverseIds(), testing::ElementsAre(1u, Control(ExpectedUniverseId)));
}

TEST_F(GuardianPlayArea, AFailedQueryKeepsTheWrittenFileAndActivationFallsBackToTheDefault) {
    Control([](HaldenControl_t& control) {
        // Here the call itself fails, which gets a log line of its own, but at activation the
        // outcome is the same as for an invalid guardian: universe 1 in the property and in the
        // file.
        control.Failure(EHaldenCall::GetBoundaryDimensions).nResult = -1;
    });
    m_pPlayArea->Activate(0);
    EXPECT_TRUE(m_log.Contains("Failed to update guardian data\n"));
    EXPECT_THAT(UniverseIds(), testing::ElementsAre(1u));
    EXPECT_EQ(JsonAsUint64(JsonMember(Universe(ReadFile()), "universeID")), 1u);

    Control([](HaldenControl_t& control) {
        control.Failure(EHaldenCall::GetBoundaryDimensions).nResult = 0;
    });
    // Nothing needs forcing after a failure: the room differs from the default that was written,
    // so the next successful query replaces it.
    EXPECT_TRUE(m_pPlayArea->UpdateChaperoneFromGuardian(false));
    const uint64_t ulRoom = Control(ExpectedUniverseId);
    EXPECT_EQ(UniverseIds().back(), ulRoom);

    // Unforced, a failure changes nothing: the room stays.
    Control([](HaldenControl_t& control) {
        control.Failure(EHaldenCall::GetBoundaryGeometry).nResult = -1;
    });
    // Activation has to leave some universe behind and so falls back to the default. A later
    // update already has one and returns false without touching the property or the file.
    EXPECT_FALSE(m_pPlayArea->UpdateChaperoneFromGuardian(false));
    EXPECT_EQ(UniverseIds().back(), ulRoom);
    EXPECT_EQ(JsonAsUint64(JsonMember(Universe(ReadFile()), "universeID")), ulRoom);
}

TEST_F(GuardianPlayArea, AGuardianWithAValueThatIsNoNumberIsNeverWrittenAsTheRoom) {
    constexpr float k_flNaN = std::numeric_limits<float>::quiet_NaN();
    // The queries succeed here and only the conversion fails, because of a single coordinate among
    // forty.
    Control([&](HaldenControl_t& control) { control.outerBoundary.points[3].x = k_flNaN; });
    m_pPlayArea->Activate(0);
    EXPECT_TRUE(m_log.Contains("Failed to convert guardian data to chaperone\n"));
    EXPECT_THAT(UniverseIds(), testing::ElementsAre(1u));
    // The headset is given universe 1, but unlike the default for an invalid guardian no file is
    // written.
    EXPECT_FALSE(std::filesystem::exists(m_pPlayArea->GetFilePath()));

    Control([](HaldenControl_t& control) {
        // Sets the whole outline again, which also replaces the one bad coordinate.
        SetBoundary(control.outerBoundary, RoomOutline(), {3, 2.5f, 2});
    });
    ASSERT_TRUE(m_pPlayArea->UpdateChaperoneFromGuardian(false));
    const uint64_t ulRoom = Control(ExpectedUniverseId);
    ASSERT_EQ(UniverseIds().back(), ulRoom);

    // A later guardian that cannot be a room leaves the room that was written.
    Control([](HaldenControl_t& control) {
        // An infinite dimension is refused just as a NaN in a point is.
        control.playArea.dimensions.x = std::numeric_limits<float>::infinity();
    });
    EXPECT_FALSE(m_pPlayArea->UpdateChaperoneFromGuardian(false));
    EXPECT_EQ(UniverseIds().back(), ulRoom);
    EXPECT_EQ(JsonAsUint64(JsonMember(Universe(ReadFile()), "universeID")), ulRoom);
}

TEST_F(GuardianPlayArea, AFileThatCannotBeWrittenIsLoggedAndLeavesTheDefaultUniverse) {
    // A second object with a folder that does not exist. The fixture's own is never activated in
    // this test, so the recorded ids come from this one alone.
    CGuardianPlayArea playArea(*m_pSession, &m_properties, k_ulHeadset,
                               m_folders.TempPath("no/such/folder"));
    playArea.Activate(0);
    EXPECT_TRUE(m_log.Contains("Unable to write chaperone info to "));
    // The id of the room is not reported, since there is no file that describes it.
    EXPECT_THAT(UniverseIds(), testing::ElementsAre(1u));
}

TEST_F(GuardianPlayArea, VisibilityFollowsTheGuardianWhileTheSessionIsReady) {
    m_pPlayArea->Activate(0);
    const auto visibility = [this] {
        return m_properties.Values<bool>(vr::Prop_DriverShowsCollisionBounds_Bool);
    };
    // Nothing has changed since the activation, so the frame writes no second value. The times in
    // this test stay far below the 2 s between guardian checks, so visibility is followed at each
    // frame.
    m_pPlayArea->RunFrame(0.01);
    EXPECT_THAT(visibility(), testing::ElementsAre(false));

    Control([](HaldenControl_t& control) { control.bBoundaryVisible = 1; });
    m_pPlayArea->RunFrame(0.02);
    // The second frame finds the boundary still visible and adds nothing; the list ends with a
    // single true.
    m_pPlayArea->RunFrame(0.03);
    EXPECT_THAT(visibility(), testing::ElementsAre(false, true));

    // A failed read is no change, unless forced.
    Control([](HaldenControl_t& control) {
        control.Failure(EHaldenCall::GetBoundaryVisible).nResult = -1;
    });
    EXPECT_FALSE(m_pPlayArea->UpdateGuardianVisibility(false));
    EXPECT_THAT(visibility(), testing::ElementsAre(false, true));

    Control([](HaldenControl_t& control) {
        // The boundary is readable again and now hidden, so there is a change waiting that only
        // the unready session holds back.
        control.Failure(EHaldenCall::GetBoundaryVisible).nResult = 0;
        control.bBoundaryVisible = 0;
    });
    m_pSession->m_bReady = false;
    m_pPlayArea->RunFrame(0.04);
    // Forcing does not get past a session that is not ready: the call returns false and writes
    // nothing.
    EXPECT_FALSE(m_pPlayArea->UpdateGuardianVisibility(true));
    EXPECT_THAT(visibility(), testing::ElementsAre(false, true));
    m_pSession->m_bReady = true;
    // The change made in the meantime is not lost. The first frame with a ready session compares
    // with the value last written, true, and writes false.
    m_pPlayArea->RunFrame(0.05);
    EXPECT_THAT(visibility(), testing::ElementsAre(false, true, false));
}

} // namespace
