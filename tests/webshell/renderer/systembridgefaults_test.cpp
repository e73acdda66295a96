/*
 * Checks how page calls deal with awkward input, in two areas. For pictures, a script gets a pixel
 * store as an ArrayBuffer, writes to it and asks for a PNG data URL, which PictureOf decodes so
 * that pixels can be compared; bad sizes must throw or give undefined and leave the page working.
 * For API layers, a recording pkexec shows the exact arguments that the page's calls produce.
 * Scripts within one test run in the same page, so the store and values put on window carry over
 * from one Run to the next.
 */
#include "systempage.h"

#include "vrcommon/images/image.h"
#include "vrcore/encoding.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

using namespace support;

namespace {

class CanvasPage : public SystemPage {
protected:
    void SetUp() override { StartAndOpenPage(); }

    /// The pixels of the data URL that the script returns, as RGBA.
    std::optional<Image_t> PictureOf(const std::string& sScript) {
        const std::string sAnswer = Run(sScript);
        // Begins with a quote because Run answers in JSON.
        constexpr std::string_view k_svPrefix = "\"data:image/png;base64,";
        // A thrown error or undefined lands here; the answer is reported and the caller's ASSERT
        // on the empty result ends the test.
        if (!sAnswer.starts_with(k_svPrefix)) {
            ADD_FAILURE() << sAnswer;
            return std::nullopt;
        }
        // Cuts off the 23 characters of the prefix and the closing quote: an answer of 124
        // characters leaves 124 - 23 - 1 = 100 of base64.
        const std::string sFile =
            Base64Decode(std::string_view(sAnswer)
                             .substr(k_svPrefix.size())
                             .substr(0, sAnswer.size() - k_svPrefix.size() - 1));
        return DecodeImage({reinterpret_cast<const uint8_t*>(sFile.data()), sFile.size()});
    }
};

TEST_F(CanvasPage, APictureDrawnIntoTheStoreComesBackAsAPng) {
    EXPECT_EQ(Run("return ZAZAVO.VRUtil.GetEmbeddedScanlineAsURIImage(2, 2, 4)"),
              "threw VRUtil.GetEmbeddedScanlineAsURIImage(): backing image not allocated. please "
              "call CreateEmbeddedRGBScanline first.");
    // The store has 4 * 4 * 4 = 64 bytes and is checked for zeros before the first 16 are written.
    // Keeping it on window leaves the buffer reachable once the script has ended.
    EXPECT_EQ(Run("const b = ZAZAVO.VRUtil.CreateEmbeddedRGBScanline(4, 4, 4); window.store = b;"
                  "const bytes = new Uint8Array(b); const zero = bytes.every(v => v == 0);"
                  "bytes.set([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 128]);"
                  "return [b.byteLength, zero]"),
              "[64,true]");
    // Smaller than the store on purpose: rows are packed by the width asked for, 2 * 4 = 8 bytes,
    // so the third pixel comes from byte 8 and not from byte 16, where the 4-pixel store's second
    // row would begin.
    const std::optional<Image_t> picture =
        PictureOf("return ZAZAVO.VRUtil.GetEmbeddedScanlineAsURIImage(2, 2, 4)");
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->unWidth, 2u);
    // The last pixel keeps 9, 9, 9 beside an alpha of 128, so colours are not multiplied by alpha
    // on the way.
    EXPECT_THAT(picture->pixels,
                testing::ElementsAre(255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 128));

    // Three bytes a pixel are RGB, and one is grey.
    const std::optional<Image_t> grey =
        PictureOf("return ZAZAVO.VRUtil.GetEmbeddedScanlineAsURIImage(1, 2, 1)");
    ASSERT_TRUE(grey);
    // One pixel wide and two high at one byte each takes the store's first two bytes, 255 and 0: a
    // white pixel above a black one, both opaque after decoding.
    EXPECT_THAT(grey->pixels, testing::ElementsAre(255, 255, 255, 255, 0, 0, 0, 255));

    // The store still has 64 bytes here, so 8 * 8 * 4 = 256 is too large; the other calls fail on
    // an argument that is out of range.
    const struct {
        const char* pchCall;
        const char* pchExpected;
    } errors[] = {
        {"GetEmbeddedScanlineAsURIImage(8, 8, 4)", "Requested image is larger than backing store."},
        {"CreateEmbeddedRGBScanline(0, 1, 1)", "nWidthInPixels must be positive"},
        {"GetEmbeddedScanlineAsURIImage(1, -1, 1)", "nHeightInPixels must be positive"},
        {"CreateEmbeddedRGBScanline(1, 1, 9)", "nBytesPerPixel invalid"},
        {"GetEmbeddedScanlineAsURIImage(1, 1, 0)", "nBytesPerPixel invalid"},
    };
    for (const auto& [pchCall, pchExpected] : errors) {
        // The error names the function, so the part before the bracket is reused:
        // "CreateEmbeddedRGBScanline(0, 1, 1)" gives "threw VRUtil.CreateEmbeddedRGBScanline():
        // ...".
        const std::string sName = std::string(pchCall).substr(0, std::string(pchCall).find('('));
        EXPECT_EQ(Run(std::string("return ZAZAVO.VRUtil.") + pchCall),
                  "threw VRUtil." + sName + "(): " + pchExpected);
    }
}

// A store that grows is a new buffer: the page's older one stays its own, and the new one is all
// zeros, whatever is written into the old.
TEST_F(CanvasPage, AnOlderStoreStaysValidWhenTheStoreGrows) {
    ASSERT_EQ(Run("window.old = new Uint8Array(ZAZAVO.VRUtil.CreateEmbeddedRGBScanline(2, 2, 4));"
                  "window.old.fill(200); return window.old.length"),
              "16");
    // Growing from 16 to 262144 bytes needs a new buffer. The 50 buffers of 1 MiB put pressure on
    // the collector, so an old store released too early is more likely to show when it is written
    // to and read back.
    EXPECT_EQ(Run("const grown = ZAZAVO.VRUtil.CreateEmbeddedRGBScanline(256, 256, 4);"
                  "for (let i = 0; i < 50; ++i) new ArrayBuffer(1 << 20);"
                  "window.old.fill(77);"
                  "return [grown.byteLength, window.old.length, window.old[15],"
                  "        new Uint8Array(grown).every(v => v == 0)]"),
              "[262144,16,77,true]");
    const std::optional<Image_t> picture =
        PictureOf("return ZAZAVO.VRUtil.GetEmbeddedScanlineAsURIImage(2, 2, 4)");
    ASSERT_TRUE(picture);
    // The old buffer holds 77s by now, so zeros prove that the picture is read from the new one.
    EXPECT_THAT(picture->pixels, testing::Each(0));
}

// Sizes whose product does not fit 32 bits are refused before anything is allocated.
TEST_F(CanvasPage, APictureTooLargeForAnyStoreIsRefused) {
    // In 32 bits these products would wrap to 0, 4 and 0 and look small. The last call has no
    // store to read from, yet must report the size, so the limit is checked before the store is
    // looked for.
    for (const char* pchCall : {"CreateEmbeddedRGBScanline(65536, 65536, 8)",
                                "CreateEmbeddedRGBScanline(2147483647, 2147483647, 4)",
                                "GetEmbeddedScanlineAsURIImage(65536, 65536, 1)"}) {
        EXPECT_THAT(Run(std::string("return ZAZAVO.VRUtil.") + pchCall),
                    testing::EndsWith("(): Requested image is larger than 268435456 bytes."))
            << pchCall;
    }
    // The refusals must leave the page able to make an ordinary store.
    EXPECT_EQ(Run("return ZAZAVO.VRUtil.CreateEmbeddedRGBScanline(1, 1, 1).byteLength"), "1");
}

// PNG files have one to four channels a pixel; more bytes than that give no picture, and the
// page's process goes on.
TEST_F(CanvasPage, MoreThanFourBytesAPixelGiveNoPicture) {
    // 2 * 2 * 8 = 32 bytes is enough for each count tried below, so undefined cannot come from a
    // store that is too small.
    ASSERT_EQ(Run("return ZAZAVO.VRUtil.CreateEmbeddedRGBScanline(2, 2, 8).byteLength"), "32");
    for (const char* pchBytes : {"5", "6", "7", "8"}) {
        EXPECT_EQ(Run(std::string("return ZAZAVO.VRUtil.GetEmbeddedScanlineAsURIImage(2, 2, ") +
                      pchBytes + ")"),
                  "undefined")
            << pchBytes;
    }
    // Four bytes a pixel still work on the same store after the failed attempts.
    EXPECT_TRUE(PictureOf("return ZAZAVO.VRUtil.GetEmbeddedScanlineAsURIImage(2, 2, 4)"));
}

/// With an elevation program that writes down what it was asked to run.
class ElevatingPage : public SystemPage {
protected:
    void SetUp() override {
        InstallRecordingProgram("pkexec");
        StartAndOpenPage();
    }
};

// Whatever the name holds, it reaches the maintenance program as one argument and is never read
// by a shell.
TEST_F(ElevatingPage, ALayersNameIsOneArgumentOfTheElevatedProgram) {
    const std::string sProgram = RuntimePath("bin/linux64/usbscrub");
    // The space, quotes, semicolon and # would mean something to a shell: if one read the name,
    // touch would create the file "pasted".
    const std::string sName = "XR_APILAYER_a b\"; touch '" + TempPath("pasted") + "' #";
    // Writing the name as JSON gives a quoted and escaped literal, so the script gets exactly the
    // same characters.
    Run("ZAZAVO.XRApiLayerManager.EnableApiLayer(" + Json_ToCompactString(Json::Value(sName)) +
        "); ZAZAVO.XRApiLayerManager.DisableApiLayer('XR_APILAYER_plain'); return 0");
    // Each call must have exactly five entries, so a name split at its space would fail here.
    // Enabling ends in "on" and disabling in "off".
    EXPECT_THAT(RecordedCalls("pkexec"),
                testing::ElementsAre(testing::ElementsAre(testing::EndsWith("/pkexec"), sProgram,
                                                          "setopenxrapilayerstate", sName, "on"),
                                     testing::ElementsAre(testing::EndsWith("/pkexec"), sProgram,
                                                          "setopenxrapilayerstate",
                                                          "XR_APILAYER_plain", "off")));
    EXPECT_FALSE(std::filesystem::exists(TempPath("pasted")));
}

} // namespace
