#pragma once

#include "statuspanel/window/statusalert/statusalertkeys.h"

#include <QString>

#include <optional>

/// The texts of one status alert entry, from the translator in the entry's context. A text that
/// the translator lacks shows as its token.
struct StatusAlertTexts_t {
    struct Link_t {
        QString sText;
        QString sUrl;

        bool operator==(const Link_t&) const = default;
    };

    QString sHeader;
    QString sDescription;
    Link_t action;
    /// Only where both of its texts are translated.
    std::optional<Link_t> firstAction;
};

inline constexpr const char* k_pchStatusAlertContext = "CQVRStatusAlertEntry";

StatusAlertTexts_t LookUpStatusAlertTexts(const StatusAlertKeys_t& keys);

/// Whether the translator has a header of its own for the key, for ChooseStatusAlertKeys.
bool HasStatusAlertHeaderText(const QString& sKey);
