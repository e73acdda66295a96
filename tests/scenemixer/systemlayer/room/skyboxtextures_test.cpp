/*
 * Checks the steps from the environment settings to loaded sky textures. ChooseEnvironment turns
 * the settings into image paths and a background colour, ListSkyboxFaceFiles turns a path into the
 * six files of a set, and CSkyboxTextures decides which sets to load when the images change. The
 * path functions take the resource lookup as an argument, so Resolve can stand in for it and leave
 * a visible prefix. The last test covers ParseSceneTest, which reads the matrices and image paths
 * of two eyes.
 */
#include "scenemixer/systemlayer/skyboxtextures.h"

#include "gpu/device.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

namespace {

/// Resources live in one folder here.
std::string Resolve(const std::string& sName) {
    // The prefix goes on without a look at the name, so "/motes.png" becomes "/res//motes.png".
    // The doubled slash shows that an absolute path went through here too.
    return "/res/" + sName;
}

TEST(SkyboxFaces, APathWithAFaceNumberNamesSixFilesAndAnyOtherOnlyTheFirst) {
    using Files = std::array<std::string, 6>;
    struct Case_t {
        const char* pchPath;
        // A row that gives a single name leaves the other five strings empty.
        Files expected;
    } const k_cases[] = {
        {"/sky/sky_%d.png",
         {"/sky/sky_1.png", "/sky/sky_2.png", "/sky/sky_3.png", "/sky/sky_4.png", "/sky/sky_5.png",
          "/sky/sky_6.png"}},
        {"/sky/one.png", {"/sky/one.png"}},
        // A path is no format: other "%" stay as they are.
        {"/sky/%s%n_%d_%x.png",
         {"/sky/%s%n_1_%x.png", "/sky/%s%n_2_%x.png", "/sky/%s%n_3_%x.png", "/sky/%s%n_4_%x.png",
          "/sky/%s%n_5_%x.png", "/sky/%s%n_6_%x.png"}},
        {"/sky/100%.png", {"/sky/100%.png"}},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.pchPath);
        EXPECT_EQ(ListSkyboxFaceFiles(test.pchPath, false, "", Resolve), test.expected);
    }
}

TEST(SkyboxFaces, TheReflectionSetHasTheLightingTablesAndTheFloor) {
    // The position in the list matters. Just the two tables are looked up as resources; the light
    // image and the floor come back as they were passed in, and the last two places stay empty.
    const std::array<std::string, 6> expected{"/lights.png",
                                              "/res/reflections/ltc_1.dds",
                                              "/res/reflections/ltc_2.dds",
                                              "/floor.png",
                                              "",
                                              ""};
    EXPECT_EQ(ListSkyboxFaceFiles("/lights.png", true, "/floor.png", Resolve), expected);
}

TEST(Environment, TheBackgroundIsAnImageAColourOrTheDefaultSky) {
    struct Case_t {
        const char* pchBackground;
        const char* pchImage;
        vr::HmdColor_t color;
    } const k_cases[] = {
        {"", "/res/backgrounds/aurorasky.png", {0, 0, 0, 1}},
        {"#FFFFFF", "", {0, 0, 0, 1}},
        {"#ffffff80", "", {0, 0, 0, 1}},
        {"#FF000080", "", {1, 0, 0, 128.0f / 255}},
        {"#000080", "", {0, 0, 0.21586f, 1}},
        {"#GG0000", "", {0, 0, 0, 1}},
        {"/home/me/sky.png", "/home/me/sky.png", {0, 0, 0, 1}},
        {"mine/sky.png", "/res/mine/sky.png", {0, 0, 0, 1}},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.pchBackground);
        const auto choice = ChooseEnvironment({.sBackground = test.pchBackground}, Resolve);
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->images.sBackground, test.pchImage);
        EXPECT_NEAR(choice->backgroundColor.r, test.color.r, 1e-4f);
        EXPECT_NEAR(choice->backgroundColor.g, test.color.g, 1e-4f);
        EXPECT_NEAR(choice->backgroundColor.b, test.color.b, 1e-4f);
        EXPECT_NEAR(choice->backgroundColor.a, test.color.a, 1e-4f);
    }
}

TEST(Environment, ReflectionsDefaultAndMotesAreAlwaysResources) {
    const auto choice =
        ChooseEnvironment({.sFloorReflection = "floor.png", .sMotes = "/motes.png"}, Resolve);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->images.sReflection, "/res/reflections/dashboard_lights.png");
    EXPECT_EQ(choice->images.sFloorReflection, "/res/floor.png");
    EXPECT_EQ(choice->images.sMotes, "/res//motes.png");

    // Without the default sky, nothing of the settings is taken.
    EXPECT_FALSE(ChooseEnvironment({}, [](const std::string&) { return std::string(); }));
}

TEST(Environment, EachChangedImageLoadsItsSetAgain) {
    // Without the render models' service every face is missing, so each load ends at once.
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    // The device is needed just for the update call, which takes it by reference.
    ASSERT_TRUE(pDevice);
    const EnvironmentImages_t first{.sBackground = "/sky.png", .sReflection = "/lights.png"};

    struct Case_t {
        const char* pchName;
        EnvironmentImages_t images;
        std::array<bool, 3> loading; ///< Background, reflection, motes.
    } const k_cases[] = {
        {"the same", first, {false, false, false}},
        {"another sky",
         {.sBackground = "/night.png", .sReflection = "/lights.png"},
         {true, false, false}},
        {"a floor alone",
         {.sBackground = "/sky.png",
          .sReflection = "/lights.png",
          .sFloorReflection = "/floor.png"},
         {false, true, false}},
        {"motes",
         {.sBackground = "/sky.png", .sReflection = "/lights.png", .sMotes = "/motes.png"},
         {false, false, true}},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.pchName);
        // A new object for each case, so that the first Apply starts with nothing loaded.
        CSkyboxTextures skyboxes;
        skyboxes.Apply(first);
        // The first images name no motes, so that set has nothing to load. The extra parentheses
        // keep the macro from splitting its arguments at the commas inside the braces.
        EXPECT_EQ(skyboxes.GetSetsLoading(), (std::array{true, true, false}));
        // Ends the first loads. Otherwise their flags would still be set after the second Apply
        // and hide which sets it started.
        skyboxes.UpdateSkyboxTextures(*pDevice);
        ASSERT_EQ(skyboxes.GetSetsLoading(), (std::array{false, false, false}));

        // The floor has no flag of its own: it is one of the files of the reflection set, so a
        // change of the floor loads that set.
        skyboxes.Apply(test.images);
        EXPECT_EQ(skyboxes.GetSetsLoading(), test.loading);
    }
}

TEST(Environment, AReloadAsksForTheReflectionsAgain) {
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    ASSERT_TRUE(pDevice);
    const EnvironmentImages_t images{
        .sBackground = "/sky.png", .sReflection = "/lights.png", .sFloorReflection = "/floor.png"};
    CSkyboxTextures skyboxes;
    skyboxes.Apply(images);
    skyboxes.UpdateSkyboxTextures(*pDevice);
    skyboxes.RequestReflectionReload();
    // The same images again, which start no load by themselves. After the request the reflections
    // load once more, while the background stays.
    skyboxes.Apply(images);
    EXPECT_EQ(skyboxes.GetSetsLoading(), (std::array{false, true, false}));
}

/// An eye of a scene test with the matrices that the texts name, each of that many numbers.
Json::Value SceneTestEye(std::initializer_list<std::pair<const char*, int>> matrices) {
    Json::Value eye(Json::objectValue);
    for (const auto& [pchName, nCount] : matrices) {
        // The index creates the member, and the reference makes the numbers below land in the eye
        // itself rather than in a copy.
        Json::Value& matrix = eye[pchName] = Json::Value(Json::arrayValue);
        for (int i = 0; i < nCount; ++i)
            matrix.append(i * 0.5);
    }
    return eye;
}

TEST(SceneTest, BothEyesNeedAllThreeMatricesOfSixteenNumbers) {
    const Json::Value whole =
        SceneTestEye({{"matProj", 16}, {"matRendered", 16}, {"matTexDetails", 16}});
    Json::Value document;
    document["L"] = document["R"] = whole;
    const auto eyes = ParseSceneTest(document, "/tests/scene.json");
    ASSERT_TRUE(eyes);
    // The image paths come from the document's own path: ".json" gives way to "-L.png" or
    // "-R.png".
    EXPECT_EQ((*eyes)[0].sImagePath, "/tests/scene-L.png");
    EXPECT_EQ((*eyes)[1].sImagePath, "/tests/scene-R.png");
    // The last number of a matrix is 15 * 0.5 = 7.5, so this checks the far end of the sixteen.
    EXPECT_EQ((*eyes)[1].matProj[15], 7.5f);

    // One matrix missing, one a number short, one a number too long, and an eye that is no object.
    const Json::Value k_faulty[] = {
        SceneTestEye({{"matProj", 16}, {"matRendered", 16}}),
        SceneTestEye({{"matProj", 16}, {"matRendered", 15}, {"matTexDetails", 16}}),
        SceneTestEye({{"matProj", 17}, {"matRendered", 16}, {"matTexDetails", 16}}),
        Json::Value("not an eye"),
    };
    for (const Json::Value& faulty : k_faulty) {
        SCOPED_TRACE(Json_ToCompactString(faulty));
        // The left eye stays whole, so a single faulty eye is enough to refuse the document.
        document["R"] = faulty;
        EXPECT_FALSE(ParseSceneTest(document, "/tests/scene.json"));
    }
    document.removeMember("R");
    EXPECT_FALSE(ParseSceneTest(document, "/tests/scene.json"));
}

} // namespace
