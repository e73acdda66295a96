/*
 * Turns the model number a headset reports into a headset type, and that type into constant
 * records of stream settings and default properties. Callers get the type from TRLGetHmdModel
 * first and pass it to the other lookups, which are plain switches without state. The returned
 * pointers lead to constants that live as long as the program, so nobody frees them, and null is a
 * regular answer from both record lookups. A new headset type has to be added to the name matching
 * and to each switch it concerns, because the default branches answer false or null without a log
 * line.
 */
#include "tethra/driver_tethra/devices/trlhmdmodel.h"

#include "vrcore/log.h"

#include <string>

namespace {

// One accepted spelling of a model number. Several entries may share a type: "oculus_quest2_hmd"
// and "Oculus Quest2" both give ClientHmdType_Quest2.
struct ModelName_t {
    const char* pchName;
    EClientHmdType eType;
};

// In the order they are compared.
constexpr ModelName_t k_models[] = {
    {"oculus_quest2_hmd", ClientHmdType_Quest2},
    {"Oculus Quest2", ClientHmdType_Quest2},
    {"oculus_quest_pro", ClientHmdType_QuestPro},
    {"Oculus Quest Pro", ClientHmdType_QuestPro},
    {"unknown_eureka", ClientHmdType_Quest3},
    {"Oculus Quest3", ClientHmdType_Quest3},
    {"unknown_panther", ClientHmdType_Quest3S},
    {"Oculus Quest3S", ClientHmdType_Quest3S},
    {"PICO Neo 3", ClientHmdType_PicoNeo3},
    {"PICO 4", ClientHmdType_Pico4},
    {"PICO 4 Pro", ClientHmdType_Pico4Pro},
    {"PICO 4 Enterprise", ClientHmdType_Pico4Enterprise},
    {"PICO 4 Ultra", ClientHmdType_Pico4Ultra},
};

// The three gaze points differ only in their second component.
constexpr std::array<float, 3> k_gazeCentre = {0, -0.5f, -5};
constexpr std::array<float, 3> k_gazeLow = {0, -0.7f, -5};
constexpr std::array<float, 3> k_gazeHigh = {0, -0.3f, -5};

// The values are positional and follow the field order of TRLHmdProfile_t: here encode width 1024,
// render size 1832 x 1920, 16 volume steps. A field inserted in the middle of the struct shifts
// the values after it in each of these records.
constexpr TRLHmdProfile_t k_quest2 = {
    "Autodetected Oculus Quest 2", 1024, 1832, 1920, true, k_gazeCentre, true, false, 16, false};
constexpr TRLHmdProfile_t k_questPro = {"Autodetected Headset, using Oculus Quest Pro profile",
                                        1024,
                                        1800,
                                        1920,
                                        true,
                                        k_gazeCentre,
                                        true,
                                        true,
                                        16,
                                        false};
constexpr TRLHmdProfile_t k_eyePico = {"Autodetected Headset, using Pico/HTC Eye tracking profile",
                                       1024,
                                       2160,
                                       2160,
                                       true,
                                       k_gazeCentre,
                                       true,
                                       true,
                                       16,
                                       false};
// Differs from k_eyePico only in the encode width, 1152 against 1024. The log text is the same, so
// the log alone doesn't tell which of the two was chosen.
constexpr TRLHmdProfile_t k_focusVision = {
    "Autodetected Headset, using Pico/HTC Eye tracking profile",
    1152,
    2160,
    2160,
    true,
    k_gazeCentre,
    true,
    true,
    16,
    false};
// A step count of 1 means that volume steps are supported but no default count is set, since only
// counts above 1 are taken as one.
constexpr TRLHmdProfile_t k_quest3 = {"Autodetected Headset, using Oculus Quest 3 profile",
                                      1280,
                                      2064,
                                      2208,
                                      true,
                                      k_gazeLow,
                                      true,
                                      false,
                                      1,
                                      false};
// Differs from k_quest3 in the encode width, 1152 against 1280, and in the gaze point.
constexpr TRLHmdProfile_t k_quest3s = {"Autodetected Headset, using Oculus Quest 3 profile",
                                       1152,
                                       2064,
                                       2208,
                                       true,
                                       k_gazeHigh,
                                       true,
                                       false,
                                       1,
                                       false};
constexpr TRLHmdProfile_t k_pico4 = {"Autodetected Headset, using Pico 4x profile",
                                     1280,
                                     2160,
                                     2160,
                                     true,
                                     k_gazeLow,
                                     true,
                                     false,
                                     0,
                                     false};
// The log text takes a string here but an integer in k_unknown, so whoever logs it must pick the
// argument by type. The size of 0 x 0 and the false before the empty gaze leave both as they were.
constexpr TRLHmdProfile_t k_dashboard = {
    "Autodetected %s", 1152, 0, 0, false, {}, false, true, 0, true};
constexpr TRLHmdProfile_t k_unknown = {
    "Using defaults as unknown headset: %d", 1152, 0, 0, false, {}, false, false, 0, true};

// Shared by the four Quest types, so a Quest 3 also carries "Oculus Quest2" until its own
// description replaces it.
constexpr TRLHmdDefaults_t k_questDefaults = {
    "Setting default Quest specific properties for HMD Model: %i \n",
    "Oculus Quest2",
    "oculus",
    "rift",
    {"{halden}/icons/quest_headset_off.png", "{halden}/icons/quest_headset_searching.gif",
     "{halden}/icons/quest_headset_alert_searching.gif", "{halden}/icons/quest_headset_ready.png",
     "{halden}/icons/quest_headset_ready_alert.png", "{halden}/icons/quest_headset_error.png",
     "{halden}/icons/quest_headset_standby.png", ""}};
// The position in the icon list decides the property, so an image that serves two states is listed
// twice: the info image is both third and fifth, the off image both first and seventh.
constexpr TRLHmdDefaults_t k_picoDefaults = {
    "Setting default Pico specific properties for HMD Model: %i \n",
    "Pico 4",
    "pico",
    "pico",
    {"{tethra}/icons/headset_pico4_off.png", "{tethra}/icons/headset_pico4_searching.gif",
     "{tethra}/icons/headset_pico4_info.png", "{tethra}/icons/headset_pico4_ready.png",
     "{tethra}/icons/headset_pico4_info.png", "{tethra}/icons/headset_pico4_error.png",
     "{tethra}/icons/headset_pico4_off.png", "{tethra}/icons/headset_pico4_ready_low.png"}};
// There is no log text here, so the caller must test pchLog before using it as a format.
constexpr TRLHmdDefaults_t k_focusVisionDefaults = {
    nullptr,
    "Vive Focus Vision",
    "htc",
    "vive_focus_vision",
    {"{tethra}/icons/headset_vivefocusvision_off.png",
     "{tethra}/icons/headset_vivefocusvision_searching.gif",
     "{tethra}/icons/headset_vivefocusvision_info.png",
     "{tethra}/icons/headset_vivefocusvision_ready.png",
     "{tethra}/icons/headset_vivefocusvision_info.png",
     "{tethra}/icons/headset_vivefocusvision_error.png",
     "{tethra}/icons/headset_vivefocusvision_off.png",
     "{tethra}/icons/headset_vivefocusvision_low.png"}};

} // namespace

// Tries the exact names first, then the Focus Vision number, then the dashboard prefix. Whole
// strings are compared, case included, so "PICO 4 Pro" is not caught by the earlier entry "PICO
// 4".
EClientHmdType TRLGetHmdModel(std::string_view svModelNumber) {
    for (const ModelName_t& model : k_models)
        if (svModelNumber == model.pchName)
            return model.eType;
    if (svModelNumber == k_svViveFocusVisionModel)
        return ClientHmdType_ViveFocusVision;
    // substr cuts at the end of a short string instead of failing: "TRL" stays "TRL" and doesn't
    // match, while "TRLDASH-2" is cut to "TRLDASH" and does.
    if (svModelNumber.substr(0, k_svDashboardClientPrefix.size()) == k_svDashboardClientPrefix)
        return ClientHmdType_DashboardClient;
    // A string_view need not end in a null character, which %s requires, hence the copy. The
    // temporary lives until the call returns.
    LogInfo("[GetHmdModel] Unknown HMD Model number: %s\n", std::string(svModelNumber).c_str());
    return ClientHmdType_Unknown;
}

// These are the same types whose profile has bEyePathValue set. A change to one side alone makes
// the two disagree.
bool TRLHasEyeTracking(EClientHmdType eType) {
    switch (eType) {
    case ClientHmdType_QuestPro:
    case ClientHmdType_DashboardClient:
    case ClientHmdType_PicoNeo3:
    case ClientHmdType_Pico4Pro:
    case ClientHmdType_Pico4Enterprise:
    case ClientHmdType_ViveFocusVision:
        return true;
    default:
        return false;
    }
}

// Types with equal settings share a record: Pico 4 and Pico 4 Ultra get k_pico4, while the Pico
// models with eye tracking get k_eyePico. An unknown headset still gets a real record, not null.
const TRLHmdProfile_t* TRLHmdProfileFor(EClientHmdType eType) {
    switch (eType) {
    case ClientHmdType_Quest2:
        return &k_quest2;
    case ClientHmdType_QuestPro:
        return &k_questPro;
    case ClientHmdType_PicoNeo3:
    case ClientHmdType_Pico4Pro:
    case ClientHmdType_Pico4Enterprise:
        return &k_eyePico;
    case ClientHmdType_ViveFocusVision:
        return &k_focusVision;
    case ClientHmdType_Quest3:
        return &k_quest3;
    case ClientHmdType_Quest3S:
        return &k_quest3s;
    case ClientHmdType_Pico4:
    case ClientHmdType_Pico4Ultra:
        return &k_pico4;
    case ClientHmdType_DashboardClient:
        return &k_dashboard;
    case ClientHmdType_Unknown:
        return &k_unknown;
    default:
        return nullptr;
    }
}

// Groups more coarsely than the profiles: Quest 2 and Quest 3 have a profile each but share these
// defaults.
const TRLHmdDefaults_t* TRLHmdDefaultsFor(EClientHmdType eType) {
    switch (eType) {
    case ClientHmdType_Quest2:
    case ClientHmdType_QuestPro:
    case ClientHmdType_Quest3:
    case ClientHmdType_Quest3S:
        return &k_questDefaults;
    case ClientHmdType_PicoNeo3:
    case ClientHmdType_Pico4:
    case ClientHmdType_Pico4Pro:
    case ClientHmdType_Pico4Enterprise:
    case ClientHmdType_Pico4Ultra:
        return &k_picoDefaults;
    case ClientHmdType_ViveFocusVision:
        return &k_focusVisionDefaults;
    default:
        return nullptr;
    }
}
