/*
 * Checks the display texts made from overlay data: a flag word becomes names joined by " | ", and
 * an entry becomes one text per property label, compared here by label.
 */
#include "layerscope/entries/overlayentry.h"

#include <gtest/gtest.h>

namespace {

TEST(OverlayFlagTexts, NameEachSetBitAndNumberTheUnknownOnes) {
    // Bits are named from the lowest up, so in the last case the unknown 4 comes before the known
    // 0x20000000. An unknown bit is printed as a signed 32-bit number, which makes 0x80000000
    // negative.
    const struct {
        uint32_t unFlags;
        const char* pchText;
    } cases[] = {
        {0, ""},
        {0x40008, "VROverlayFlags_NoDashboardTab | VROverlayFlags_ProtectedContent"},
        {1, "Unknown Overlay flag (1)"},
        {0x80000000, "Unknown Overlay flag (-2147483648)"},
        {0x20000000 | 4, "Unknown Overlay flag (4) | VROverlayFlags_NoBackside"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatOverlayFlags(c.unFlags).toStdString(), c.pchText) << c.unFlags;
}

TEST(OverlayPropertyTexts, ShowHandlesNumbersAndProtection) {
    OverlayEntry_t entry;
    entry.ulHandle = (uint64_t{3} << 32) | 5;
    entry.ulParent = 7;
    entry.sParentKey = "parent.key";
    entry.sKey = "child.key";
    entry.flRed = entry.flGreen = entry.flBlue = 1;
    entry.flAlpha = 1;
    entry.unFlags = 0x40008;
    entry.bounds = {0, 0, 1, 1};
    entry.vMouseScale = {{1920, 1080}};
    entry.bShownByTextureLock = true;
    const PropertyTexts_t texts = FormatProperties(&entry);
    // Labels and texts run in parallel, so a label's position picks its text. A misspelt label
    // gives the index just past the last label, not another row's text.
    const auto row = [&](const char* pchLabel) {
        const auto& labels = GetPropertyLabels();
        const auto found = std::find_if(labels.begin(), labels.end(), [&](const char* pch) {
            return std::string(pch) == pchLabel;
        });
        return texts.at(found - labels.begin()).toStdString();
    };
    EXPECT_EQ(row("Main Handle"), "0x0000000300000005");
    EXPECT_EQ(row("Parent Handle"), "0x0000000000000007 (parent.key)");
    EXPECT_EQ(row("Thumbnail Handle"), "0x0000000000000000");
    EXPECT_EQ(row("Visibility details"), "Overlay=0, TextureLock=1, SceneGraph=0");
    // Numbers have two decimals and are padded to five characters, hence the leading space;
    // 1920.00 is already wider.
    EXPECT_EQ(row("Alpha"), " 1.00");
    EXPECT_EQ(row("Color (RGB)"), " 1.00  1.00  1.00");
    EXPECT_EQ(row("Texture Bounds U"), " 0.00  1.00");
    EXPECT_EQ(row("Mouse Scale"), "1920.00 1080.00");
    EXPECT_EQ(row("Protected"), "True");
    EXPECT_EQ(GetPropertyLabels().size(), 23u);

    for (const QString& sText : FormatProperties(nullptr))
        EXPECT_TRUE(sText.isEmpty());
}

} // namespace
