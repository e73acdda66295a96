/*
 * Turns the values of the system state into names for the log and into translated texts for the
 * window. One table holds both spellings of a state, and FindState is the only way into it; the
 * public functions differ in which column they use and in what they give for a value without a
 * row. The connecting state is special: its second line depends on the tracking style read from
 * the headset at that moment.
 */
#include "statuspanel/core/systemstate.h"

#include "tandril/tandril_api.h"

#include <QCoreApplication>
#include <QStyle>
#include <QWidget>

#include <array>
#include <string_view>

namespace {

// The two names are kept apart because the log spelling and the translation key differ for some
// states: Installing is looked up as Installation, and UnpauseRequested as Unpaused.
struct StateName_t {
    LumetraSystemState_t eState;
    const char* pchLogName;
    const char* pchToken; ///< The key word with its prefix.
};

constexpr std::string_view k_svStatePrefix = "LumetraSystemState_";

// Each token has to begin with k_svStatePrefix, since SystemStateKeyName cuts off that many
// characters without comparing them.
constexpr StateName_t k_stateNames[] = {
    {LumetraSystemState_Off, "LumetraSystemState_Off", "LumetraSystemState_Off"},
    {LumetraSystemState_Ready, "LumetraSystemState_Ready", "LumetraSystemState_Ready"},
    {LumetraSystemState_NotReady, "LumetraSystemState_NotReady", "LumetraSystemState_NotReady"},
    {LumetraSystemState_Connecting, "LumetraSystemState_Connecting",
     "LumetraSystemState_Connecting"},
    {LumetraSystemState_Standby, "LumetraSystemState_Standby", "LumetraSystemState_Standby"},
    {LumetraSystemState_Shutdown, "LumetraSystemState_Shutdown", "LumetraSystemState_Shutdown"},
    {LumetraSystemState_Installing, "LumetraSystemState_Installing",
     "LumetraSystemState_Installation"},
    {LumetraSystemState_Restart, "LumetraSystemState_Restart", "LumetraSystemState_Restart"},
    {LumetraSystemState_Startup, "LumetraSystemState_Startup", "LumetraSystemState_Startup"},
    {LumetraSystemState_ShutdownRequested, "LumetraSystemState_ShutdownRequested",
     "LumetraSystemState_ShutdownRequested"},
    {LumetraSystemState_PauseRequested, "LumetraSystemState_PauseRequested",
     "LumetraSystemState_PauseRequested"},
    {LumetraSystemState_Paused, "LumetraSystemState_Paused", "LumetraSystemState_Paused"},
    {LumetraSystemState_Paused_FirmwareUpdate, "LumetraSystemState_Paused_FirmwareUpdate",
     "LumetraSystemState_Paused_FirmwareUpdate"},
    {LumetraSystemState_UnpauseRequested, "LumetraSystemState_UnpauseRequested",
     "LumetraSystemState_Unpaused"},
    {LumetraSystemState_PseudoState_Waiting, "LumetraSystemState_PseudoState_Waiting",
     "LumetraSystemState_PseudoState_Waiting"},
    {LumetraSystemState_PseudoState_ReadyWithNoApp, "LumetraSystemState_PseudoState_ReadyWithNoApp",
     "LumetraSystemState_PseudoState_ReadyWithNoApp"},
    {LumetraSystemState_PseudoState_Welcome, "LumetraSystemState_PseudoState_Welcome",
     "LumetraSystemState_PseudoState_Welcome"},
};

const StateName_t* FindState(int32_t nState) {
    for (const StateName_t& name : k_stateNames) {
        if (name.eState == nState)
            return &name;
    }
    return nullptr;
}

/// The tracking styles of a headset that have a line of their own while connecting.
constexpr std::array<const char*, 3> k_rpchConnectingApplicationKeys = {
    "LumetraSystemState_Connecting_Application_Farspire",
    "LumetraSystemState_Connecting_Application_OutsideInCamera",
    "LumetraSystemState_Connecting_Application_InsideOutCamera",
};

// The context must match the one the texts are looked up under elsewhere in the controller's code.
// The UTF-8 bytes are held in a local so that the pointer stays valid during the call.
QString Translate(const QString& sToken) {
    const QByteArray token = sToken.toUtf8();
    return QCoreApplication::translate("CQStatusPanelController", token.constData());
}

// Gives 0 without a running VR system, which the caller treats as a style without a line of its
// own.
int32_t ReadHeadsetTrackingStyle() {
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!pSystem)
        return 0;
    return pSystem->GetInt32TrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd,
                                                  vr::Prop_HmdTrackingStyle_Int32, nullptr);
}

} // namespace

QString SystemStateEnumName(int32_t nState) {
    const StateName_t* pName = FindState(nState);
    if (!pName)
        return QStringLiteral("LumetraSystemState_Unknown_%1").arg(nState);
    return QString::fromLatin1(pName->pchLogName);
}

// Drops the 19 characters of the prefix, so LumetraSystemState_Installation becomes Installation.
// A value without a row gives an empty string.
QString SystemStateKeyName(int32_t nState) {
    const StateName_t* pName = FindState(nState);
    return pName ? QString::fromLatin1(pName->pchToken)
                       .mid(static_cast<qsizetype>(k_svStatePrefix.size()))
                 : QString();
}

// Puts back the prefix that SystemStateKeyName removed; for an unnamed value the key looked up is
// the bare prefix.
QString GetSystemStateText(int32_t nState) {
    return Translate(QStringLiteral("LumetraSystemState_") + SystemStateKeyName(nState));
}

QString GetSystemStateApplicationText(int32_t nState) {
    if (nState != LumetraSystemState_Connecting) {
        return Translate(QStringLiteral("LumetraSystemState_") + SystemStateKeyName(nState) +
                         QStringLiteral("_Application"));
    }
    const int32_t nStyle = ReadHeadsetTrackingStyle();
    // Styles count from 1 and the array from 0: style 2 reads element 1, the OutsideInCamera key.
    // Zero, negative values and those above 3 give an empty line instead of reading outside the
    // array.
    if (nStyle < 1 || nStyle > static_cast<int32_t>(k_rpchConnectingApplicationKeys.size()))
        return {};
    return Translate(QString::fromLatin1(k_rpchConnectingApplicationKeys[nStyle - 1]));
}

void RegisterSystemStateMetaType() {
    // The initializer of the static makes repeated calls harmless: the registration runs on the
    // first one only.
    static const bool s_bRegistered = [] {
        qRegisterMetaType<LumetraSystemState_t>();
        return true;
    }();
    static_cast<void>(s_bRegistered);
}
