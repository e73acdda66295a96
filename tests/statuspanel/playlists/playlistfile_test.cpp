/*
 * Checks playlists at the level of the controller and their JSON, without an editor window. Text
 * is parsed and turned into a description, or a description is written to a file and loaded again,
 * and the fields are compared. All tests share the one controller of the process, so each first
 * makes a new playlist or clears the recent list where earlier state would matter. Failures are
 * judged by the return value, the log and the playlist that is still in place.
 */
#include "kitapplication.h"
#include "statuspanel/playlists/playlistcontroller.h"
#include "support/logcapture.h"
#include "vrcore/files.h"
#include "vrcore/json.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

namespace {

using Playlists = support::KitApplication;

// EXPECT is used because ASSERT cannot leave a function that returns a value. The text is added to
// the message to tell which input failed.
Json::Value Parse(const std::string& sText) {
    Json::Value root;
    EXPECT_EQ(Json_ParseString(sText, root), JsonResult_Ok) << sText;
    return root;
}

TEST_F(Playlists, ANewPlaylistIsWrittenWithItsDefaults) {
    CQVRPlaylistController* pController = CQVRPlaylistController::Instance();
    pController->NewPlaylist();
    const Json::Value root = pController->GetPlaylist()->ToJson();
    EXPECT_EQ(root["version"].asInt(), 1);
    EXPECT_EQ(root["jsonid"].asString(), "vrplaylist");
    EXPECT_EQ(root["placecard"]["widthInMeters"].asFloat(), 2.0f);
    EXPECT_EQ(root["placecard"]["offsetY"].asFloat(), 1.5f);
    EXPECT_EQ(root["placecard"]["offsetZ"].asFloat(), -2.0f);
    // A new playlist is not empty: it comes with one entry, which other tests here change through
    // Entries()[0].
    ASSERT_EQ(root["entries"].size(), 1u);
    const Json::Value& entry = root["entries"][0];
    // The first element is a full std::pair to fix the type of the list; the braced ones after it
    // are converted to that type.
    for (const auto& [pchKey, nValue] : {std::pair("durationInSeconds", 54),
                                         {"prerollInSeconds", 6},
                                         {"postrollInSeconds", 0},
                                         {"volumeInPercent", 100}})
        EXPECT_EQ(entry[pchKey].asInt(), nValue) << pchKey;
    for (const auto& [pchKey, bValue] : {std::pair("enabled", true),
                                         {"isUsingCompositor", true},
                                         {"prerollPlacecardEnabled", true},
                                         {"overrideVolume", true},
                                         {"waitForNext", false}})
        EXPECT_EQ(entry[pchKey].asBool(), bValue) << pchKey;
}

// Defaults of a new entry do not apply to a loaded one: enabled is true in a new entry but false
// when the key is missing. The placecard is different and keeps its 2.0 and 1.5 even when the
// whole object is absent.
TEST_F(Playlists, MissingFlagsAndNumbersReadAsFalseAndZeroAndMissingTextsFail) {
    const auto pBare = CQVRPlaylistDescription::CreateFromJson(Parse(
        R"({"global": {"playlistName": "n", "environment": "", "workingDirectory": ""},
            "entries": [{"entryName": "e", "executablePath": "x", "arguments": "",
                         "environment": "", "prerollPlacecardPath": ""}]})"));
    ASSERT_TRUE(pBare);
    EXPECT_FALSE(pBare->m_bPlaySoundBeforeEnd);
    EXPECT_FALSE(pBare->m_bForceAudioVolume);
    EXPECT_EQ(pBare->m_nPlaySoundBeforeEndSeconds, 0);
    EXPECT_EQ(pBare->m_flWidthInMeters, 2.0f);
    EXPECT_EQ(pBare->m_flOffsetY, 1.5f);
    ASSERT_EQ(pBare->Entries().size(), 1);
    EXPECT_FALSE(pBare->Entries()[0]->m_bEnabled);
    EXPECT_TRUE(pBare->Entries()[0]->m_sWorkingDirectory.isEmpty());
    // The missing times read as zero, so the sum is 0 whether or not the disabled entry is
    // counted.
    EXPECT_EQ(pBare->GetTotalSeconds(false), 0);

    // In turn: no global object, a name that is a number, and an entry whose working directory is
    // a number. That last key may be absent, as above, but if present it must be text.
    for (const char* pchBroken : {
             R"({"entries": []})",
             R"({"global": {"playlistName": 3, "environment": "", "workingDirectory": ""}})",
             R"({"global": {"playlistName": "n", "environment": "", "workingDirectory": ""},
                 "entries": [{"entryName": "e", "executablePath": "x", "arguments": "",
                              "environment": "", "prerollPlacecardPath": "",
                              "workingDirectory": 1}]})",
         })
        EXPECT_FALSE(CQVRPlaylistDescription::CreateFromJson(Parse(pchBroken))) << pchBroken;
}

// Hours appear from 3600 seconds on, and only then do minutes get a leading zero: 3725 = 3600 + 2
// * 60 + 5 gives 1:02:05, while 65 gives 1:05.
TEST_F(Playlists, TimesReadAsMinutesAndHours) {
    for (const auto& [nSeconds, pchText] : {std::pair(0, "0:00"),
                                            {5, "0:05"},
                                            {65, "1:05"},
                                            {3599, "59:59"},
                                            {3600, "1:00:00"},
                                            {3725, "1:02:05"}})
        EXPECT_EQ(FormatPlaylistTime(nSeconds).toStdString(), pchText) << nSeconds;
}

TEST_F(Playlists, NamesOutsideLatin1SurviveASaveAndAReload) {
    QTemporaryDir folder;
    CQVRPlaylistController* pController = CQVRPlaylistController::Instance();
    CQVRPlaylistDescription* pPlaylist = pController->NewPlaylist();
    const QString sName = QString::fromUtf8("Выставка 東京 ✓");
    pPlaylist->m_sPlaylistName = sName;
    pPlaylist->Entries()[0]->m_sEntryName = sName + QStringLiteral(" 1");
    const QString sPath = folder.filePath(QString::fromUtf8("плейлист.vrpl"));
    ASSERT_TRUE(pController->SavePlaylist(sPath));

    // Replaces the named playlist with a fresh one, so that the names checked below can only come
    // from the file.
    pController->NewPlaylist();
    ASSERT_TRUE(pController->LoadPlaylist(sPath));
    EXPECT_EQ(pController->GetPlaylist()->m_sPlaylistName, sName);
    EXPECT_EQ(pController->GetPlaylist()->Entries()[0]->m_sEntryName, sName + QStringLiteral(" 1"));
    EXPECT_EQ(pController->GetPlaylist()->Clone()->m_sPlaylistName, sName)
        << "the player's copy keeps the name too";
    // value(0) gives an empty string for an empty list, so a missing path fails the comparison and
    // does not stop the program.
    EXPECT_EQ(pController->GetRecentPlaylists().value(0), sPath);
}

TEST_F(Playlists, AFailedLoadKeepsThePlaylistAndSaysWhy) {
    QTemporaryDir folder;
    const QString sBroken = folder.filePath(QStringLiteral("broken.vrpl"));
    const QString sNoGlobal = folder.filePath(QStringLiteral("noglobal.vrpl"));
    WriteStringToFile(sBroken.toStdString(), "{ not json");
    WriteStringToFile(sNoGlobal.toStdString(), "{}");
    CQVRPlaylistController* pController = CQVRPlaylistController::Instance();
    const CQVRPlaylistDescription* pBefore = pController->NewPlaylist();
    // The three files fail one step later each: reading, parsing, then building the playlist from
    // valid JSON. Each step has its own log line, which ends in the path.
    for (const auto& [sPath, pchLine] :
         {std::pair(folder.filePath(QStringLiteral("missing.vrpl")), "Failed to load playlist "),
          {sBroken, "Not able to parse json file "},
          {sNoGlobal, "Not able to create playlist from json file "}}) {
        // A new capture for each file keeps a line from an earlier one from satisfying the check.
        support::CLogCapture log;
        EXPECT_FALSE(pController->LoadPlaylist(sPath));
        EXPECT_TRUE(log.Contains(pchLine + sPath.toStdString())) << pchLine;
        // Compares pointers: the very same object must still be there, not an equal copy.
        EXPECT_EQ(pController->GetPlaylist(), pBefore);
    }
    // The parent folders do not exist, so the save fails, and the playlist must not count as saved
    // afterwards.
    EXPECT_FALSE(pController->SavePlaylist(folder.filePath(QStringLiteral("no/such/p.vrpl"))));
    EXPECT_FALSE(pController->GetPlaylist()->IsSaved());
}

TEST_F(Playlists, TheRecentListKeepsTenExistingFilesNewestFirst) {
    QTemporaryDir folder;
    CQVRPlaylistController* pController = CQVRPlaylistController::Instance();
    // The list belongs to the shared controller, and saves and loads in other tests add to it.
    pController->ClearRecentPlaylists();
    QStringList paths;
    // Eleven files, one more than the list holds, so file 0 drops out and file 10 is at the front.
    // Their content is never read as a playlist here; they only have to exist.
    for (int nFile = 0; nFile < 11; ++nFile) {
        paths.append(folder.filePath(QStringLiteral("%1.vrpl").arg(nFile)));
        WriteStringToFile(paths.back().toStdString(), "{}");
        pController->AddRecentPlaylist(paths.back());
    }
    QStringList recent = pController->GetRecentPlaylists();
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.front(), paths[10]);
    EXPECT_FALSE(recent.contains(paths[0])) << "the oldest went";

    // Adding a known path moves it to the front without a second copy. The deleted file is left
    // out at the next read, and file 0 does not come back to fill the gap: 10 - 1 = 9.
    pController->AddRecentPlaylist(paths[8]);
    QFile::remove(paths[5]);
    recent = pController->GetRecentPlaylists();
    EXPECT_EQ(recent.front(), paths[8]);
    EXPECT_EQ(recent.count(paths[8]), 1);
    EXPECT_FALSE(recent.contains(paths[5]));
    EXPECT_EQ(pController->GetRecentPlaylists().size(), 9);
}

} // namespace
