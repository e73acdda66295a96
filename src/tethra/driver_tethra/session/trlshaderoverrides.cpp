/*
 * Watches shader and parameter files and sends their contents to the peer as transport values when
 * they change. Init resolves the paths once; each Check then compares the write times with the
 * stored ones and reads just the files that differ. Parameters go out as one fixed block, shaders
 * as a vertex and fragment pair behind a small head. Stored times start at 0, so files already
 * present at the first Check count as changed.
 */
#include "tethra/driver_tethra/session/trlshaderoverrides.h"

#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/session/trldashboardevent.h"
#include "tethra/driver_tethra/session/trldriverfiles.h"
#include "tethra/driver_tethra/session/trldriverlog.h"

#include "vrcore/json.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t k_unMaxSourceBytes = 65536;

struct ShaderFiles_t {
    uint32_t unId;
    const char* pchVertex;
    const char* pchFragment;
};

constexpr std::array<ShaderFiles_t, 4> k_shaderFiles{{
    {0, "{tethra}/shaders/client_construct_override.vert",
     "{tethra}/shaders/client_construct_override.frag"},
    {1, "{tethra}/shaders/client_fov_override.vert", "{tethra}/shaders/client_fov_override.frag"},
    {2, "{tethra}/shaders/client_nf_override.vert", "{tethra}/shaders/client_nf_override.frag"},
    {3, "{tethra}/shaders/cursor.vert", "{tethra}/shaders/cursor.frag"},
}};

// Maps one JSON array onto a run of the floats: "Reserved4" with first 12 and count 4 fills values
// 12 to 15. The runs do not overlap and together cover all 24.
struct ParameterKey_t {
    const char* pchKey;
    size_t unFirst; ///< Of the 24 floats.
    size_t unCount;
};

/// In the order the file is read.
constexpr std::array<ParameterKey_t, 7> k_parameterKeys{{
    {"Reserved1", 0, 3},
    {"UniDither", 6, 3},
    {"Reserved2", 3, 3},
    {"Reserved3", 9, 3},
    {"Reserved4", 12, 4},
    {"Reserved5", 16, 4},
    {"Reserved6", 20, 4},
}};

} // namespace

// Assigning a pair also puts its times back to 0, so the next Check takes both of its files as
// new.
void TRLShaderOverrides::Init(const ResolvePath& resolve) {
    for (const ShaderFiles_t& files : k_shaderFiles)
        m_shaders[files.unId] = {resolve(files.pchVertex), resolve(files.pchFragment)};
    m_sParameterPath = resolve("{tethra}/shaders/override_shader_params.json");
}

void TRLShaderOverrides::Check(CVariableTransport& values) {
    CheckParameters(values);
    for (auto& [unId, pair] : m_shaders)
        CheckSources(unId, pair, values);
}

void TRLShaderOverrides::CheckParameters(CVariableTransport& values) {
    const double flTime = TRLGetFileWriteTime(m_sParameterPath);
    // A missing file has the time -1, which is stored like any other; a file that appears later
    // therefore counts as a change.
    if (flTime == m_flParameterTime)
        return;
    // Whatever comes of it, this version of the file is not tried again.
    m_flParameterTime = flTime;
    const std::string sText = TRLReadWholeFile(m_sParameterPath);
    if (sText.empty())
        return;
    Json::Value document;
    std::string sError;
    if (Json_ParseString(sText, document, &sError) != JsonResult_Ok) {
        TRLLogMessage(false, "Error opening override file; Error: %s\n", sError.c_str());
        return;
    }
    // Starts with all floats at 0, and a key absent from the file leaves its run so. Values from
    // an earlier version of the file are not carried over.
    TRLShaderParams_t params;
    for (const ParameterKey_t& key : k_parameterKeys) {
        if (!JsonHasMember(document, key.pchKey))
            continue;
        const Json::Value& array = JsonMember(document, key.pchKey);
        // A longer array is accepted and its surplus ignored; a shorter one rejects the file.
        bool bValid = array.isArray() && array.size() >= key.unCount;
        for (size_t unElement = 0; bValid && unElement < key.unCount; ++unElement) {
            const Json::Value& element = JsonElement(array, unElement);
            bValid = element.isNumeric() || element.isBool();
            // Stored before bValid is looked at, which does no harm: an invalid element ends the
            // loop and the whole local block is dropped unsent.
            params.values[key.unFirst + unElement] = JsonAsFloat(element);
        }
        if (!bValid) {
            TRLLogMessage(false, "Error: Failed to parse JSON.\n");
            return;
        }
    }
    values.SetVariableEx(VTE_SHADER_PARAMS, &params, sizeof(params), false);
}

void TRLShaderOverrides::CheckSources(uint32_t unShaderId, ShaderPair_t& pair,
                                      CVariableTransport& values) {
    // The times are taken before the texts are read, so an edit made in between leaves an older
    // time stored and the next check reads the pair again.
    const double flVertexTime = TRLGetFileWriteTime(pair.sVertexPath);
    const double flFragmentTime = TRLGetFileWriteTime(pair.sFragmentPath);
    // A change to either file sends both, since the value carries the complete pair.
    if (flVertexTime == pair.flVertexTime && flFragmentTime == pair.flFragmentTime)
        return;
    // A file that cannot be opened reads as empty: the pair waits for both.
    if (flVertexTime < 0 || flFragmentTime < 0)
        return;
    const std::string sVertex = TRLReadWholeFile(pair.sVertexPath);
    const std::string sFragment = TRLReadWholeFile(pair.sFragmentPath);
    // Keeping the old times has the pair checked again until it can be sent.
    if (sVertex.empty() || sFragment.empty())
        return;
    // The limit covers the two texts without the head: together they may have at most 65535 bytes.
    if (sVertex.size() + sFragment.size() >= k_unMaxSourceBytes) {
        TRLLogMessage(false, "ERROR: Shaders sum to > 64kB\n");
        return;
    }
    const TRLShaderSourceHead_t head{.unVersion = 1,
                                     .unShaderId = unShaderId,
                                     .unVertexLength = static_cast<uint32_t>(sVertex.size()),
                                     .unFragmentLength = static_cast<uint32_t>(sFragment.size()),
                                     .ulZero = 0};
    // The texts follow the head without terminators, so the lengths in it are what separates them:
    // with 1000 and 500 bytes the value has 1524, and the fragment text starts at 1024.
    std::vector<std::byte> value(sizeof(head) + sVertex.size() + sFragment.size());
    std::memcpy(value.data(), &head, sizeof(head));
    std::memcpy(value.data() + sizeof(head), sVertex.data(), sVertex.size());
    std::memcpy(value.data() + sizeof(head) + sVertex.size(), sFragment.data(), sFragment.size());
    values.SetVariableEx(VTE_SHADER_SOURCE, value.data(), value.size(), false);
    // Stored last, so that each early return above leaves the pair due for another try.
    pair.flVertexTime = flVertexTime;
    pair.flFragmentTime = flFragmentTime;
}
