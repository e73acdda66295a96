// How the radio library reads what a scan hears and the texts that stations report: which lines
// are base stations, which candidates they satisfy, how sightings merge, and the version numbers
// made of a firmware revision.

#include "pylonradio/firmwarerevision.h"
#include "pylonradio/stationscan.h"
#include "pylonradio/vl2lines.h"

#include <gtest/gtest.h>

namespace {

using namespace pylonradio;

// The first two rows differ by one address digit: 5C ends both the address and the pair after
// "FS1-BS ", while 5D does not. A first-generation name therefore has to agree with the last byte
// of its address. Later rows vary order, quoting and completeness of the fields.
TEST(ScanLines, OnlyBaseStationsWithAllTheirFieldsAreRecords) {
    struct Case_t {
        const char* pchLine;
        int32_t nKind; // 0: filtered
        const char* pchName;
        int32_t nRssi;
        const char* pchManufacturer;
    };
    // Names are cut to their fixed length, so FSX-1A2B3C4D5E6F is recorded as FSX-1A2B3C4D.
    // FSX-123 is too short and is filtered, yet FSX-DFU passes without digits. A blank RSSI or a
    // lone minus sign filters the line instead of counting as 0.
    const Case_t cases[] = {
        {R"(ADDR:00A0C9D2AB5C NAME:"FS1-BS 5C1234" RSSI:-67)", 1, "FS1-BS 5C1234", -67, ""},
        {R"(ADDR:00A0C9D2AB5D NAME:"FS1-BS 5C1234" RSSI:-67)", 0, "", 0, ""},
        {R"(ADDR:00A0C9D2AB5C NAME:"FS1-BS 5C1234XYZ" RSSI:-67)", 1, "FS1-BS 5C1234", -67, ""},
        {R"(ADDR:00A0C9D2ABZZ NAME:"FS1-BS ZZ1234" RSSI:-67)", 0, "", 0, ""},
        {R"(ADDR:C0FFEE000012 NAME:"FSX-1A2B3C4D5E6F" RSSI:-60 MFG:"900000F")", 2, "FSX-1A2B3C4D",
         -60, "900000F"},
        {R"(RSSI:-48 NAME:"FSX-DFU" ADDR:C0FFEE000013)", 2, "FSX-DFU", -48, ""},
        {R"(ADDR:C0FFEE000012 NAME:"FSX-123" RSSI:-60)", 0, "", 0, ""},
        {R"(ADDR:C0FFEE000012 NAME:"FSX-1A2B3C4D" RSSI: )", 0, "", 0, ""},
        {R"(ADDR:C0FFEE000012 NAME:"FSX-1A2B3C4D" RSSI:-)", 0, "", 0, ""},
        {R"(ADDR:c0ffee000012 NAME:"FSX-1A2B3C4D" RSSI:-60)", 0, "", 0, ""},
        {R"(ADDR:C0FFEE000012 NAME:FSX-1A2B3C4D RSSI:-60)", 0, "", 0, ""},
        {R"(ADDR:C0FFEE000012 NAME:"Headphones" RSSI:-60)", 0, "", 0, ""},
    };
    for (const Case_t& testCase : cases) {
        BaseStationScanRecord record;
        const bool bStation = ParseScanLine(testCase.pchLine, &record);
        EXPECT_EQ(bStation, testCase.nKind != 0) << testCase.pchLine;
        // A filtered row holds placeholders in its other fields. Testing nKind too keeps a wrongly
        // accepted line from piling up failures about them.
        if (!bStation || testCase.nKind == 0)
            continue;
        EXPECT_EQ(record.nKind, testCase.nKind) << testCase.pchLine;
        EXPECT_EQ(record.sName, testCase.pchName) << testCase.pchLine;
        EXPECT_EQ(record.nRssi, testCase.nRssi) << testCase.pchLine;
        EXPECT_EQ(record.sManufacturer, testCase.pchManufacturer) << testCase.pchLine;
        // One line counts as one sighting, the divisor that CopyScanResults later applies to the
        // RSSI sum.
        EXPECT_EQ(record.nSightings, 1);
    }
}

TEST(ScanLines, CandidatesMatchByNameTailOrAddress) {
    const BaseStationScanRecord firstGeneration{
        .nKind = 1, .sName = "FS1-BS 5C1234", .sAddress = "00A0C9D2AB5C"};
    const BaseStationScanRecord secondGeneration{
        .nKind = 2, .sName = "FSX-1234ABCD", .sAddress = "C0FFEE000012"};
    struct Case_t {
        const BaseStationScanRecord& record;
        std::vector<std::string> candidates;
        int nExpected; // -1: no match
    };
    // FS1-BS 5C1234 and FSX-ABCD1234 share their last four characters, which is enough for the
    // first generation. The second generation needs the whole name, in either letter case, so the
    // same candidate fails for FSX-1234ABCD.
    const Case_t cases[] = {
        {firstGeneration, {"FSX-ABCD1234"}, 0},
        {firstGeneration, {"FSX-ABCD1235", "00A0C9D2AB5C"}, 1},
        {firstGeneration, {"00a0c9d2ab5c"}, -1}, // no valid address
        {secondGeneration, {"FSX-00000000", "fsx-1234abcd"}, 1},
        {secondGeneration, {"FSX-ABCD1234"}, -1},
        {secondGeneration, {"FSX-1234ABCDE"}, -1},
        {secondGeneration, {}, -1},
    };
    for (const Case_t& testCase : cases) {
        // The start value lies outside all the candidate lists, so a match that leaves the index
        // unwritten fails; a start of 0 would hide that in the first row.
        unsigned unIndex = 99;
        const bool bMatch = MatchScanCandidate(testCase.record, testCase.candidates, &unIndex);
        EXPECT_EQ(bMatch ? static_cast<int>(unIndex) : -1, testCase.nExpected)
            << testCase.record.sName << " " << ::testing::PrintToString(testCase.candidates);
    }
}

// The collected RSSI is a sum over the sightings: B holds -186 from 3, which is -62 each. Sorting
// has to come after the division, since by its sum B would be the weakest.
TEST(ScanLines, ResultsAreAveragedAndStrongestFirst) {
    const std::vector<BaseStationScanRecord> collected{
        {.sAddress = "A", .nRssi = -70, .nSightings = 1},
        {.sAddress = "B", .nRssi = -186, .nSightings = 3},
        {.sAddress = "C", .nRssi = -50, .nSightings = 1},
        {.sAddress = "D", .nRssi = -129, .nSightings = 2},
    };
    // The old entry has to be gone afterwards: results replace the vector's content and are not
    // appended to it.
    std::vector<BaseStationScanRecord> results{{.sAddress = "stale"}};
    CopyScanResults(collected, &results);
    std::vector<std::pair<std::string, int32_t>> order;
    for (const auto& record : results)
        order.emplace_back(record.sAddress, record.nRssi);
    EXPECT_EQ(order, (std::vector<std::pair<std::string, int32_t>>{
                         {"C", -50}, {"B", -62}, {"D", -64}, {"A", -70}}))
        << "-129 / 2 rounds toward zero";
    CopyScanResults(collected, nullptr);
}

TEST(Addresses, OnlyUpperCaseDigitsAreAddressesButBothCasesGiveBytes) {
    EXPECT_TRUE(IsValidAddress("00A0C9D2AB5C"));
    for (const char* pchBad : {"00a0c9d2ab5c", "00A0C9D2AB5", "00A0C9D2AB5C0", "00A0C9D2AB5G", ""})
        EXPECT_FALSE(IsValidAddress(pchBad)) << pchBad;

    std::array<uint8_t, 6> bytes{};
    ASSERT_TRUE(ParseAddressBytes("00a0c9d2ab5c", &bytes));
    // The bytes come out in reverse of the text: the last pair, 5c, becomes element 0. Passing
    // null for the output, as below, leaves a plain check of the text.
    EXPECT_EQ(bytes, (std::array<uint8_t, 6>{0x5C, 0xAB, 0xD2, 0xC9, 0xA0, 0x00}));
    EXPECT_TRUE(ParseAddressBytes("00A0C9D2AB5C", nullptr));
    // The last two texts have the right length of twelve, so the characters themselves must be
    // checked; a leading 0x is no number prefix here.
    for (const char* pchBad : {"00a0c9d2ab5", "00a0c9d2ab5x", "0x00c9d2ab5c"})
        EXPECT_FALSE(ParseAddressBytes(pchBad, &bytes)) << pchBad;
}

TEST(FirmwareRevisions, VersionsAreTakenFromEitherLayout) {
    struct Case_t {
        const char* pchText;
        const char* pchRadio;
        uint32_t unFirmware;
        const char* pchBootloader;
    };
    // The expected numbers follow 2000 + 1000 * major + minor of the M version: 1.5.0 gives 3005
    // and 2.10.7 gives 4010, with the third part ignored.
    const Case_t cases[] = {
        {"R: 1.1.0, M: 1.5.0, B: 1.0.0", "1.1.0", 3005, "1.0.0"},
        {"R: 1.1.0\nM: 1.5.0\nB: 1.0.0", "1.1.0", 3005, "1.0.0"},
        {"R:1.2.0,M:1.4.0,B:2.1", "1.2.0", 3004, "2.1"},
        {"R: 1.2.0, M: 2.10.7, B: 1.0.0", "1.2.0", 4010, "1.0.0"},
    };
    for (const Case_t& testCase : cases) {
        const auto revision = ParseFirmwareRevision(RevisionOnOneLine(testCase.pchText));
        ASSERT_TRUE(revision.has_value()) << testCase.pchText;
        EXPECT_EQ(revision->sRadio, testCase.pchRadio);
        EXPECT_EQ(FirmwareVersionNumber(revision->sMcu), testCase.unFirmware);
        EXPECT_EQ(revision->sBootloader, testCase.pchBootloader);
    }
    EXPECT_FALSE(ParseFirmwareRevision("M: 1.5.0, B: 1.0.0").has_value());
}

TEST(FirmwareRevisions, ReplacementsSearchOnAfterEachOther) {
    struct Case_t {
        std::string sText;
        std::string sSearch;
        std::string sReplacement;
        std::string sExpected;
        int nCount;
    };
    // The search goes on behind the inserted text, so "aaa" with "a" made "aa" ends after 3
    // replacements; looking at the new text again would never finish. An empty search text
    // replaces nothing.
    const Case_t cases[] = {
        {"a\nb\nc", "\n", " ", "a b c", 2},
        {"aaa", "a", "aa", "aaaaaa", 3},
        {"", "a", "b", "", 0},
        {"abc", "", "x", "abc", 0},
    };
    for (Case_t testCase : cases) {
        EXPECT_EQ(ReplaceAllInPlace(testCase.sText, testCase.sSearch, testCase.sReplacement),
                  testCase.nCount);
        EXPECT_EQ(testCase.sText, testCase.sExpected);
    }
}

TEST(ScanLines, PatternsFindTheirLeftmostMatchPastFalseStarts) {
    struct Case_t {
        const char* pchLine;
        const vl2::Pattern_t& pattern;
        size_t unGroup;
        std::optional<std::string> expected;
    };
    // A false start must not end the search: HANDLE:ZZ fails, and the match is then 0012, not the
    // later 0013. For the address, 0012 is too short and is passed over in the same way.
    const Case_t cases[] = {
        {"HANDLE:ZZ HANDLE:0012 HANDLE:0013", vl2::HandlePattern(), 2, "0012"},
        {"x ::FSX::0012 RET:00", vl2::TagPattern(), 2, std::nullopt}, // only at the start
        {"::FSX::0012 RET:00", vl2::TagPattern(), 2, "0012"},
        {R"(NAME:x NAME:"FSX-DFU" NAME:"other")", vl2::ScanNamePattern(), 3, "FSX-DFU"},
        {"ADDR:0012 ADDR:C0FFEE000012", vl2::ScanAddressPattern(), 2, "C0FFEE000012"},
        {"RSSI:x RSSI:-61", vl2::ScanRssiPattern(), 2, ""}, // an empty value still matches
    };
    for (const Case_t& testCase : cases) {
        EXPECT_EQ(vl2::FindGroup(testCase.pchLine, testCase.pattern, testCase.unGroup),
                  testCase.expected)
            << testCase.pchLine;
        // The match refers to characters of the searched string, so the line is kept in a named
        // string for as long as the groups are read.
        std::smatch reference;
        const std::string sLine = testCase.pchLine;
        const bool bFound = std::regex_search(sLine, reference, testCase.pattern.regex);
        EXPECT_EQ(bFound ? std::optional(reference[testCase.unGroup].str()) : std::nullopt,
                  testCase.expected)
            << "the plain search agrees: " << testCase.pchLine;
    }
}

} // namespace
