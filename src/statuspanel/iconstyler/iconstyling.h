#pragma once

#include "os/library.h"
#include "outside/iconstyler.h"

#include <QString>

#include <array>
#include <optional>

/// Which styled copy of an icon file to show. The styles come from the settings ("lumetra"/
/// "customOffIconStyle" for icons of devices that are off, "customIconStyle" for the others), and
/// the styling library writes each copy once, beside the icon, under a name that holds the style's
/// hash. Without the library or a style it accepts, icons stay as they are. GUI thread only.
class CIconStyling {
public:
    /// Icons of devices that are off, and all others.
    enum EStyleSlot { StyleSlot_Off = 0, StyleSlot_On = 1, StyleSlot_Count };

    struct Settings_t {
        std::array<QString, StyleSlot_Count> styles;
        /// Writes the copies again even where they exist.
        bool bForceUpdate = false;
    };

    /// Without the library, or without either of its exports, nothing is styled.
    CIconStyling(std::optional<os::CLibrary> library, const Settings_t& settings);

    /// The styled copy of the icon file, or the file itself.
    QString Apply(const QString& sPath, int nIconId) const;

    /// The off placeholders and the Off state icon take the off style.
    static EStyleSlot GetStyleSlot(int nIconId);
    /// Lower-case hexadecimal, without leading zeros.
    static QString GetStyleHashText(const QString& sStyle);
    /// The copy's path: beside the file, "<base>.<hash>.<suffix>".
    static QString GetStyledPath(const QString& sPath, const QString& sHashText);

private:
    struct Style_t {
        QString sStyle;
        QString sHashText;
    };

    std::optional<os::CLibrary> m_library;
    iconstyler::AdjustIcon_t* m_pAdjustIcon = nullptr;
    iconstyler::IsValidStyle_t* m_pIsValidStyle = nullptr;
    std::array<std::optional<Style_t>, StyleSlot_Count> m_styles;
    bool m_bForceUpdate = false;
};

/// The icon file to show for the path, styled by the process's styling, which is made from the
/// library in the runtime's folder and the settings at the first call that can read them.
QString ApplyIconStyle(const QString& sPath, int nIconId);
