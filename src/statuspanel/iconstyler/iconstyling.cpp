/*
 * Picks the file to show for an icon and has an outside library write a styled copy when one is
 * needed. The first ApplyIconStyle call that gets the settings interface reads the styles and
 * builds one CIconStyling, which then lives as long as the process, so later changes of the
 * settings have no effect on it. Each call goes through Apply, which falls back to the plain path
 * whenever a step fails.
 */
#include "statuspanel/iconstyler/iconstyling.h"

#include "outside/outsidelibrary.h"
#include "tandril/tandril_api.h"
#include "vrcore/assert.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

/// The placeholders of devices that are off, and the Off state's icon.
constexpr int k_rgnOffIconIds[] = {2051, 2052, 2053, 5001};
constexpr size_t k_unStyleBufferSize = 1024;

QString ReadStyle(vr::IVRSettings& settings, const char* pchKey) {
    char rchStyle[k_unStyleBufferSize] = {};
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    settings.GetString("lumetra", pchKey, rchStyle, sizeof(rchStyle), &eError);
    // A failed read gives an empty text, which the constructor treats as no style for that slot.
    return eError == vr::VRSettingsError_None ? QString::fromUtf8(rchStyle) : QString();
}

} // namespace

CIconStyling::CIconStyling(std::optional<os::CLibrary> library, const Settings_t& settings)
    : m_library(std::move(library)), m_bForceUpdate(settings.bForceUpdate) {
    // The second Bind can fail after the first has filled its pointer, so both are cleared. The
    // slots then stay empty, and that is what keeps Apply from reaching the null pointer.
    if (!m_library || !m_library->Bind(iconstyler::k_pchAdjustIconName, m_pAdjustIcon) ||
        !m_library->Bind(iconstyler::k_pchIsValidStyleName, m_pIsValidStyle)) {
        m_pAdjustIcon = nullptr;
        m_pIsValidStyle = nullptr;
        return;
    }
    for (int nSlot = 0; nSlot < StyleSlot_Count; ++nSlot) {
        const QString& sStyle = settings.styles[nSlot];
        if (!sStyle.isEmpty() && m_pIsValidStyle(sStyle.toUtf8().constData()))
            m_styles[nSlot] = Style_t{sStyle, GetStyleHashText(sStyle)};
    }
}

CIconStyling::EStyleSlot CIconStyling::GetStyleSlot(int nIconId) {
    return std::find(std::begin(k_rgnOffIconIds), std::end(k_rgnOffIconIds), nIconId) !=
                   std::end(k_rgnOffIconIds)
               ? StyleSlot_Off
               : StyleSlot_On;
}

QString CIconStyling::GetStyleHashText(const QString& sStyle) {
    // The fixed seed 0 keeps the hash apart from Qt's random seed of each process, so that a copy
    // written in an earlier run is found under the same name.
    return QString::number(qHash(sStyle, 0), 16);
}

QString CIconStyling::GetStyledPath(const QString& sPath, const QString& sHashText) {
    // Only the last suffix is split off: "/a/b.c.png" with the hash "1f" becomes "/a/b.c.1f.png".
    const QFileInfo file(sPath);
    return file.absolutePath() + QDir::separator() + file.completeBaseName() + "." + sHashText +
           "." + file.suffix();
}

QString CIconStyling::Apply(const QString& sPath, int nIconId) const {
    const std::optional<Style_t>& style = m_styles[GetStyleSlot(nIconId)];
    if (!style || style->sStyle.isEmpty() || !QFileInfo::exists(sPath))
        return sPath;
    const QString sTarget = GetStyledPath(sPath, style->sHashText);
    // The name alone decides whether a copy is reused; the contents are not compared. With the
    // forced update the library is called at every Apply.
    if (!m_bForceUpdate && QFileInfo::exists(sTarget))
        return sTarget;
    // A style is only taken while both entry points are bound.
    VR_ASSERT(m_pAdjustIcon != nullptr);
    return m_pAdjustIcon(sPath.toUtf8().constData(), sTarget.toUtf8().constData(),
                         style->sStyle.toUtf8().constData(), nIconId)
               ? sTarget
               : sPath;
}

QString ApplyIconStyle(const QString& sPath, int nIconId) {
    static std::optional<CIconStyling> s_styling;
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings)
        return sPath;
    if (!s_styling) {
        CIconStyling::Settings_t settings;
        settings.styles[CIconStyling::StyleSlot_Off] = ReadStyle(*pSettings, "customOffIconStyle");
        settings.styles[CIconStyling::StyleSlot_On] = ReadStyle(*pSettings, "customIconStyle");
        settings.bForceUpdate = pSettings->GetBool("lumetra", "customIconForceUpdate", nullptr);
        s_styling.emplace(LoadOutsideLibrary(iconstyler::k_pchLibraryName), settings);
    }
    return s_styling->Apply(sPath, nIconId);
}
