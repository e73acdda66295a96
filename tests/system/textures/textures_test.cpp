/*
 * Checks that a scene application's picture reaches both eyes whole and upright through each
 * graphics API the suite names. One application runs through a series of sizes, bounds and sample
 * counts. After each change ShowsUpright sends a fresh pair of colours, waits for the eyes to show
 * them, and samples points of that picture.
 */
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"

using namespace support;

namespace {

class SceneTextures : public RunningSystem, public testing::WithParamInterface<std::string> {
protected:
    SceneTextures() {
        SetSetting("driver_null", "showPanel", false);
        if (GetParam() == "glx")
            m_desktop.emplace(static_cast<CPrivateFolders&>(*this));
    }

    /// Gives the eyes new colours, so that no earlier frame can pass, and looks for the whole
    /// picture, upright: its mark in one corner alone, and no magenta at its edges.
    testing::AssertionResult ShowsUpright(CSceneApp& app) {
        // The shade falls by 25 a call: 255, 230, 205 and so on. The first run and six changes end
        // at 105; an eleventh call would wrap from 5 to 236.
        const uint8_t ucShade = m_ucNextShade;
        m_ucNextShade -= 25;
        const std::string sShade = std::to_string(ucShade);
        app.Send("colors " + sShade + " 0 0 0 " + sShade + " 0");
        const Rgba_t colors[] = {{ucShade, 0, 0, 255}, {0, ucShade, 0, 255}};
        const auto picture = WaitForEyes(colors[0], colors[1]);
        if (!picture)
            return testing::AssertionFailure()
                   << "no such colours; the submit gave " << app.GetStatus().eSubmitResult;

        // The mark's centre comes first, then its mirror images across each axis, which must show
        // the plain colour, then a point near each edge.
        const float flU = k_cornerMark.GetCentreU(), flV = k_cornerMark.GetCentreV();
        const std::pair<float, float> points[] = {{flU, flV},    {1 - flU, flV}, {flU, 1 - flV},
                                                  {0.15f, 0.5f}, {0.85f, 0.5f},  {0.5f, 0.15f},
                                                  {0.5f, 0.85f}};
        for (const int nEye : {0, 1}) {
            for (const auto& point : points) {
                Rgba_t seen = GetScenePixel(*picture, nEye, point.first, point.second);
                seen.a = 255;
                // Only the first element is expected to be blue, and it is known by its address,
                // so the loop must take the points by reference.
                if (!seen.IsNear(&point == points ? k_blue : colors[nEye], 10))
                    return testing::AssertionFailure() << seen << " in eye " << nEye << " at "
                                                       << point.first << ", " << point.second;
            }
        }
        return testing::AssertionSuccess();
    }

private:
    std::optional<CVirtualDesktop> m_desktop;
    uint8_t m_ucNextShade = 255;
};

// The parameter itself becomes the test's name suffix, so a new value may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(, SceneTextures, testing::Values("egl", "glx", "vulkan", "gpu"),
                         [](const auto& info) { return info.param; });

TEST_P(SceneTextures, ThePictureIsUprightWhateverItsSizeBoundsAndSamples) {
    CSceneApp app({"api " + GetParam()});
    ASSERT_TRUE(ShowsUpright(app));

    // The second bounds run backwards, from 0.9 down to 0.2 and 0.3, and the picture must still
    // come out upright. The last entry returns to the full range.
    for (const char* pchChange : {"size 500 420", "size 200 260", "bounds 0.3 0.1 0.9 0.6",
                                  "bounds 0.9 0.9 0.2 0.3", "samples 4", "bounds 0 0 1 1"}) {
        if (GetParam() == "gpu" && pchChange == std::string("samples 4"))
            continue;
        app.Send(pchChange);
        ASSERT_TRUE(ShowsUpright(app)) << pchChange;
    }
    EXPECT_EQ(app.Quit(), 0);
}

} // namespace
