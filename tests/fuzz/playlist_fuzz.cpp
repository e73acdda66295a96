// Playlists as the status app opens them: a file that a person picked, or that a link names. The
// file is read as the controller reads it, and what it describes is written back as a save would.

#include "fuzz/support/fuzzinput.h"
#include "statuspanel/playlists/playlistdescription.h"
#include "vrcore/files.h"
#include "vrcore/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    const std::string sPath =
        fuzz::WriteInputFile("playlists/demo.json", fuzz::AsText(pData, unSize));
    const std::optional<std::string> sText = TryReadTextFile(sPath, k_ulMaxDocumentBytes);
    Json::Value root;
    std::string sError;
    if (!sText || Json_ParseString(*sText, root, &sError) != JsonResult_Ok)
        return 0;
    const std::unique_ptr<CQVRPlaylistDescription> pPlaylist =
        CQVRPlaylistDescription::CreateFromJson(root);
    if (!pPlaylist)
        return 0;
    const std::string sSaved = Json_ToStyledString(pPlaylist->ToJson());
    Json::Value saved;
    if (Json_ParseString(sSaved, saved, &sError) == JsonResult_Ok)
        CQVRPlaylistDescription::CreateFromJson(saved);
    return 0;
}
