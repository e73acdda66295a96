#include "driver_null/lens/lens.h"

#include <gtest/gtest.h>

using namespace vr;

namespace {

double GetArea(const std::vector<HmdVector2_t>& triangles) {
    double flArea = 0;
    for (size_t i = 0; i < triangles.size(); i += 3) {
        const auto &a = triangles[i].v, &b = triangles[i + 1].v, &c = triangles[i + 2].v;
        flArea += ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
    }
    return flArea;
}

TEST(Lens, TheInverseUndoesEachColourAlsoBeyondTheViewport) {
    const CLens lens(640, 720);
    for (const DistortionCoordinate_t point :
         {DistortionCoordinate_t{0.5f, 0.5f}, {0.1f, 0.7f}, {1, 0}, {-0.25f, 1.25f}}) {
        const DistortionCoordinates_t source = lens.Distort(point);
        for (const auto& [eChannel, distorted] : {std::pair{DistortionChannel_Red, source.red},
                                                  {DistortionChannel_Green, source.green},
                                                  {DistortionChannel_Blue, source.blue}}) {
            EXPECT_NEAR(lens.Undistort(eChannel, distorted).u, point.u, 1e-5);
            EXPECT_NEAR(lens.Undistort(eChannel, distorted).v, point.v, 1e-5);
        }
    }
}

TEST(Lens, TheHiddenAndTheVisibleAreaMakeUpTheImage) {
    const double flHidden = GetArea(CLens::BuildHiddenAreaMesh(HiddenAreaMesh_Standard));
    EXPECT_GT(flHidden, 0.01);
    EXPECT_NEAR(flHidden + GetArea(CLens::BuildHiddenAreaMesh(HiddenAreaMesh_Inverse)), 1, 1e-5);
}

} // namespace
