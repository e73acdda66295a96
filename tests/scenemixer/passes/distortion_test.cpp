/*
 * Composes known pictures into a panel image and checks where their light lands against positions
 * computed on the CPU with a lens model. Most tests start the passes, submit a picture, compose,
 * then hand the panel to the measuring helpers. MeasureDots asks Locate for a dot's expected pixel
 * and MeasureMiss for the distance to the light found there, and the worst distance must stay
 * below a pixel. Head motion enters as a function that moves the expected directions. The late
 * latch test splits composing into recording, latching and presenting, because the pose must
 * change after recording.
 */
#include "driver_null/lens/lens.h"
#include "passesfixture.h"
#include "scenemixer/passes/distortionsurfaces.h"
#include "scenemixer/passes/simpledraw.h"
#include "vrcommon/math/scalar.h"

using namespace vr;
using namespace support;

namespace {

class Distortion : public Passes {
protected:
    static constexpr int k_nCells = 8;
    // The window is 25 pixels across. It must stay small enough to hold a single dot, since light
    // from a neighbour would pull the measured middle away.
    static constexpr int k_nSearchRadius = 12;

    using Motion_t = std::function<HmdVector3_t(HmdVector3_t vDirection, float flPanelV)>;

    /// White dots where the lines of a grid would cross.
    void SubmitDots(uint32_t unIndex = 0) {
        const auto isNearLine = [](uint32_t unAt, uint32_t unSide) {
            // Adding 2 centres the four lit pixels on the line: with cells of 100 pixels, 98 to
            // 101 are lit around 100. The picture's borders get lit pixels too, which MeasureDots
            // leaves out.
            return (unAt + 2) % (unSide / k_nCells) < 4;
        };
        const Image_t dots = Paint(k_unEyeWidth, k_unEyeHeight, [&](uint32_t x, uint32_t y) {
            return isNearLine(x, k_unEyeWidth) && isNearLine(y, k_unEyeHeight) ? k_white : k_black;
        });
        for (const EVREye eEye : k_bothEyes)
            Rig().Submit(eEye, dots, unIndex);
    }

    /// The pixel of an eye's viewport at which the lens shows a direction.
    HmdVector2_t Locate(const HmdVector3_t& vDirection, int nChannel) const {
        const auto [flRight, flUp] = m_lens.GetHalfExtent().v;
        const auto [x, y, z] = vDirection.v;
        // Forward is negative z, so -x / z grows to the right, while y / z falls as y rises
        // because v runs downwards. Straight ahead gives (0.5, 0.5), and x equal to the half
        // extent at z = -1 gives u = 1. Dividing by z makes the length of the direction
        // irrelevant, but z must not be zero.
        const DistortionCoordinate_t point = m_lens.Undistort(
            EVRDistortionChannel(nChannel), {0.5f - x / z / flRight / 2, 0.5f + y / z / flUp / 2});
        return {{point.u * k_unEyeWidth, point.v * k_unEyeHeight}};
    }

    /// From the place to the middle of the light around it.
    static float MeasureMiss(const Picture_t& panel, EVREye eEye, int nChannel, HmdVector2_t vAt) {
        HmdVector2_t vSum{};
        float flLight = 0;
        for (int y = vAt.v[1] - k_nSearchRadius; y <= vAt.v[1] + k_nSearchRadius; ++y) {
            for (int x = vAt.v[0] - k_nSearchRadius; x <= vAt.v[0] + k_nSearchRadius; ++x) {
                // The eyes lie side by side on the panel, so x is moved by a whole eye width for
                // the right one, while the place itself stays relative to the eye's viewport.
                const Rgba_t pixel = panel.At(eEye * k_unEyeWidth + x, y);
                const float flValue = std::array{pixel.r, pixel.g, pixel.b}[nChannel];
                // Pixels count at their centres and by their brightness, so the middle is found to
                // a fraction of a pixel.
                vSum += HmdVector2_t{{x + 0.5f, y + 0.5f}} * flValue;
                flLight += flValue;
            }
        }
        // Darkness gives infinity, so a missing dot fails every upper bound instead of passing as
        // a perfect hit.
        return flLight > 0 ? Vector_Distance(vSum / flLight, vAt) : INFINITY;
    }

    /// The worst miss of any dot, eye and colour, with the dots moved as given.
    float MeasureDots(const Picture_t& panel, const Motion_t& move = nullptr,
                      bool bAchromatic = false) const {
        const auto [flRight, flUp] = m_lens.GetHalfExtent().v;
        float flWorst = 0;
        // Covers the 49 inner crossings of 8 by 8 cells, from -0.75 to 0.75 of the half extent.
        // Dot 24 is column 4, row 4: 2 * 4 / 8 - 1 = 0, the middle.
        for (int nDot = 0; nDot < (k_nCells - 1) * (k_nCells - 1); ++nDot) {
            const HmdVector3_t vRendered{
                {(2.0f * (nDot % (k_nCells - 1) + 1) / k_nCells - 1) * flRight,
                 (2.0f * (nDot / (k_nCells - 1) + 1) / k_nCells - 1) * flUp, -1}};
            for (int nChannel = 0; nChannel < 3; ++nChannel) {
                // Without colour correction all three colours are expected where the lens puts
                // green.
                const int nPath = bAchromatic ? int{DistortionChannel_Green} : nChannel;
                HmdVector2_t vAt = Locate(vRendered, nPath);
                // The motion depends on the panel row where the dot ends up, which itself depends
                // on the motion. Starting from the unmoved row, three rounds settle this. Without
                // a motion the loop does not run.
                for (int nRefinement = 0; move && nRefinement < 3; ++nRefinement)
                    vAt = Locate(move(vRendered, vAt.v[1] / k_unEyeHeight), nPath);
                for (const EVREye eEye : k_bothEyes)
                    flWorst = std::max(flWorst, MeasureMiss(panel, eEye, nChannel, vAt));
            }
        }
        printf("WORST %f\n", flWorst);
        return flWorst;
    }

    static HmdMatrix34_t Yaw(float flDegrees) {
        return Matrix34_FromYaw(DegreesToRadians(flDegrees));
    }

    /// What a head sees that turns left by an angle that grows from the panel's top to its bottom.
    static Motion_t Turned(float flTopDegrees, float flBottomDegrees) {
        return [=](HmdVector3_t vDirection, float flPanelV) {
            // The angle is negated because a head that turns left sees the world move right.
            return Matrix34_TransformDirection(
                Yaw(-std::lerp(flTopDegrees, flBottomDegrees, flPanelV)), vDirection);
        };
    }

    const CLens m_lens{k_unEyeWidth, k_unEyeHeight};
};

TEST_F(Distortion, EachColourOfAGridLandsWhereTheLensPutsIt) {
    Rig().StartPasses();
    SubmitDots();
    const Picture_t panel = Compose();
    EXPECT_LT(MeasureDots(panel), 1);
    EXPECT_GT(MeasureDots(panel, nullptr, true), 2) << "the colours do not part";

    ASSERT_TRUE(Composition().CreateDistortionSurfaces(true));
    EXPECT_LT(MeasureDots(Compose(), nullptr, true), 1);
}

TEST_F(Distortion, TheGridTurnsWithThePoseLatchedAfterRecording) {
    Rig().StartPasses();
    SubmitDots(1);
    // The application has an origin of its own, in which it rendered looking 30 degrees left.
    Rig().frame.xfStandingFromTracking = Matrix34_FromTranslation({{1, 2, 3}}) * Yaw(70);
    // The head looks 31 degrees left and the picture was rendered at 30, so one degree remains.
    // The shared origin must cancel out.
    Rig().frame.xfHead = Rig().frame.xfStandingFromTracking * Yaw(31);
    for (const EVREye eEye : k_bothEyes)
        Composition().SetEyeTransform(eEye, Rig().frame.xfStandingFromTracking * Yaw(30));

    for (const bool bAsynchronous : {false, true}) {
        SCOPED_TRACE(bAsynchronous);
        // The second round gives the rendered pose in tracking space, without the origin, and
        // expects the same grid.
        if (bAsynchronous)
            Rig().FinishOnGpu(1, Yaw(30));
        EXPECT_LT(MeasureDots(Compose(), Turned(1, 1)), 1);

        Rig().Record();
        const HmdMatrix34_t xfStep = Matrix34_FromTranslation({{0.3f, 0, 0}});
        // Against the rendered 30 degrees, 27 at the top and 33 at the bottom leave -3 to 3. The
        // step of 0.3 m must not show, as the expected motion is a pure turn.
        Composition().LateLatchHmdPose(Rig().frame, xfStep * Yaw(27), xfStep * Yaw(33));
        EXPECT_LT(MeasureDots(Present(), Turned(-3, 3)), 1);
    }
}

TEST_F(Distortion, WithGazeTheGridFollowsTheHeadAtTheDepthLookedAt) {
    vr_internal::VRSettings()->SetBool("lumetra", "gazeDepReprojectEnable", true);
    Rig().StartPasses();
    SubmitDots();
    Rig().frame.xfHead = Matrix34_FromTranslation({{0.02f, 0, 0}});
    const auto expectDepth = [&](float flMeters) {
        const auto shift = [=](HmdVector3_t vDirection, float) {
            // The point at that depth, seen from a head 2 cm further right. At 0.5 m this shifts
            // the direction by 0.04, at 1 m by 0.02.
            return vDirection * flMeters - HmdVector3_t{{0.02f, 0, 0}};
        };
        EXPECT_LT(MeasureDots(Compose(), shift), 1) << flMeters;
    };
    EyeGazeSample_t& gaze = Rig().frame.gaze;
    gaze = {
        .nTicks = 1, .vDirections = {{{0, 0, -1}}, {{0, 0, -1}}}, .vGazePoint = {{0, 0, -0.5f}}};
    expectDepth(0.5f);

    gaze.vGazePoint.v[2] = -1000;
    expectDepth(0.5f); // The same sample.
    gaze.nTicks = 2;
    // An uncertain sample must leave the depth as it was, even though its tick count is new.
    gaze.vUncertainties[Eye_Right].v[0] = 0.2f;
    expectDepth(0.5f);
    gaze.nTicks = 3;
    gaze.vUncertainties[Eye_Right] = {};
    // Averaging the inverses of 0.5 m and 1000 m gives (2 + 0.001) / 2, so about 1 m.
    expectDepth(1); // The mean of the two in the projection's depth.
    gaze = {};
    // Without gaze the grid must not shift, which a depth this large stands for.
    expectDepth(1e6f);
}

TEST_F(Distortion, LinesOfTheSystemLayerGoThroughTheLensToo) {
    for (const bool bOnPanel : {false, true}) {
        SCOPED_TRACE(bOnPanel);
        Rig().StartPasses({.bRenderSystemLayerInDistortPass = bOnPanel});
        SubmitColors(k_blue, k_blue);
        const HmdVector3_t vDirection{{0.6f, 0.5f, -1}};
        const HmdVector3_t vCross = vDirection * 100.0f;
        // Both arms reach equally far to either side, so the middle of their green light is the
        // crossing. The blue background adds nothing to that channel.
        for (const HmdVector3_t& vArm : {HmdVector3_t{{2, 0, 0}}, HmdVector3_t{{0, 2, 0}}})
            Composition().GetSimpleDraw().AddLine(vCross - vArm, vCross + vArm, {0, 1, 0, 1});

        const Picture_t panel = Compose();
        const HmdVector2_t vAt = Locate(vDirection, DistortionChannel_Green);
        for (const EVREye eEye : k_bothEyes) {
            EXPECT_LT(MeasureMiss(panel, eEye, DistortionChannel_Green, vAt), 1.5);
            EXPECT_COLOR(AtCenter(panel, eEye), k_blue);
        }
        // Lines last for one frame: composing again without adding them leaves no green light.
        EXPECT_EQ(MeasureMiss(Compose(), Eye_Left, DistortionChannel_Green, vAt), INFINITY);

        // A clip space point with w = 2, so x is 1.2 / 2 = 0.6, or 0.8 of the eye's width. Leaving
        // x undivided relies on a horizontal half extent of 1.
        HmdVector4_t vPoint{{2 * 0.6f, 2 * 0.5f / m_lens.GetHalfExtent().v[1], 0.25f, 2}};
        Composition().GetDistortionSurfaces().inverse.ApplyScreenWarp(Eye_Left, vPoint);
        // The warp must move the point to the lens's place when lines are drawn on the panel, and
        // leave it at 0.8 of the width otherwise.
        EXPECT_NEAR((vPoint.v[0] / 2 + 1) * k_unEyeWidth / 2,
                    bOnPanel ? vAt.v[0] : 0.8f * k_unEyeWidth, 0.1);
    }
}

TEST_F(Distortion, ThePanelMaskHidesTheCornersAlsoAfterALensChangeWhichFreesTheOldSurfaces) {
    Rig().StartPasses();
    SubmitColors(k_white, k_white);
    std::vector<uint64_t> memoryInUse;
    for (int nBuild = 0; nBuild < 3; ++nBuild) {
        const Picture_t panel = Compose();
        const auto at = [&](float flU, float flV) {
            const DistortionCoordinate_t point =
                m_lens.Undistort(DistortionChannel_Green, {flU, flV});
            return panel.At(point.u * k_unEyeWidth, point.v * k_unEyeHeight).g;
        };
        EXPECT_EQ(at(0.04f, 0.04f), 0);
        EXPECT_EQ(at(0.12f, 0.12f), 255);
        EXPECT_NEAR(at(0.5f, 0.013f), 128, 64) << "no vignette";
        ASSERT_TRUE(Composition().CreateDistortionSurfaces(false));
        memoryInUse.push_back(Rig().pDevice->GetStatistics().ulMemoryInUse);
    }
    // The first rebuild may fill caches; later ones hold what they free.
    EXPECT_EQ(memoryInUse[2], memoryInUse[1]);
}

TEST_F(Distortion, TheLensDrawsThroughThePanelMaskAsItsBlendedDrawsWouldDarkenThePanel) {
    // The same colours with the mask and without: the mask's texture is what its blended draws
    // make of a white panel, and the lens's draws multiply by it where the mask reaches. The blend
    // rounded the unmasked value to the panel's eight bits before it multiplied, so the two may
    // differ by one in the vignette, and nowhere else.
    const Image_t colors = Paint(k_unEyeWidth, k_unEyeHeight, [](uint32_t x, uint32_t y) {
        // Varied values in all three channels exercise the rounding at many levels, which a flat
        // colour would not.
        return Rgba_t{uint8_t(255 - x % 200), uint8_t(64 + y % 190), uint8_t((x + y) % 256), 255};
    });
    const auto compose = [&](bool bMask) {
        vr_internal::VRSettings()->SetBool("lumetra", "panelMask", bMask);
        Rig().StartPasses();
        for (const EVREye eEye : k_bothEyes)
            Rig().Submit(eEye, colors);
        return Compose();
    };
    const Picture_t unmasked = compose(false);
    EXPECT_EQ(Composition().GetDistortionSurfaces().GetPanelMaskTexture(), nullptr);
    const Picture_t masked = compose(true);
    const Picture_t mask = Read(Composition().GetDistortionSurfaces().GetPanelMaskTexture());
    ASSERT_EQ(mask.unWidth, masked.unWidth);

    int nFaded = 0, nWrong = 0;
    for (uint32_t y = 0; y < masked.unHeight; ++y) {
        for (uint32_t x = 0; x < masked.unWidth; ++x) {
            const Rgba_t seen = masked.At(x, y), before = unmasked.At(x, y), by = mask.At(x, y);
            for (const auto channel : {&Rgba_t::r, &Rgba_t::g, &Rgba_t::b}) {
                const int nLeft = by.*channel;
                // For example, 200 through a mask of 128 gives 100.39, so 100 and 101 pass while
                // 99 and 102 fail.
                const float flWanted = before.*channel * nLeft / 255.0f;
                // A mask of 0 must give exactly black and one of 255 exactly the unmasked value.
                const int nTolerance = nLeft == 0 || nLeft == 255 ? 0 : 1;
                nFaded += nLeft != 0 && nLeft != 255;
                // The count rises for each mismatch, but just the first five are printed. The
                // extra 0.01 absorbs floating point error.
                if (std::abs(seen.*channel - flWanted) > nTolerance + 0.01f && nWrong++ < 5) {
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << seen << " where " << before
                                  << " through " << by;
                }
            }
        }
    }
    EXPECT_EQ(nWrong, 0);
    EXPECT_GT(nFaded, 1000) << "no vignette";
}

} // namespace
