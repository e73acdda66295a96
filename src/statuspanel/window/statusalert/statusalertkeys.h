#pragma once

#include <QString>

#include <cstdint>
#include <functional>

/// What a status alert entry explains: one device button's condition, with the names of its
/// codes already looked up.
struct StatusAlertCondition_t {
    int32_t nStatusError = 0;    ///< The status object's state code, one of the errors.
    int32_t nInitError = 0;      ///< Its detail, read as an init error.
    int32_t nChaperoneState = 0; ///< The system's play-area calibration state.
    int32_t nFarspireEvent = 0;  ///< The system's last tracking-system event.
    // The names of the four codes, as the name tables spell them.
    QString sStatusErrorName;
    QString sInitErrorName;
    QString sChaperoneStateName;
    QString sFarspireEventName;
};

/// The keys K of the tokens K_Header, K_Description and, for both action links, K_Action,
/// K_ActionURL, K_FirstAction and K_FirstActionURL.
struct StatusAlertKeys_t {
    QString sHeader;
    QString sDescription;
    QString sAction;

    bool operator==(const StatusAlertKeys_t&) const = default;
};

/// Whether the translator has a header text of its own for the key.
using HasHeaderText_t = std::function<bool(const QString& sKey)>;

StatusAlertKeys_t ChooseStatusAlertKeys(const StatusAlertCondition_t& condition,
                                        const HasHeaderText_t& hasHeaderText);

/// "(C200)", "(10008)", "(301)", "(-203)", or empty.
QString FormatStatusAlertErrorCode(const StatusAlertCondition_t& condition);

/// A header key that says there is no init error makes no entry.
bool IsInvalidStatusAlertKey(const QString& sHeaderKey);
