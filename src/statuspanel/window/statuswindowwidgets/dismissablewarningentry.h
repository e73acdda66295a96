#pragma once

#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/statuswindowwidgets/basestatusentry.h"

#include <QDateTime>
#include <QStringList>

class CQDismissableWarningPushButton;
class CQVRDismissableWarningLabel;
class CQVRStatusDismissableWarning;

/// The one dismissable warning that the frame shows: its header, description, the time it was
/// detected for some, a Dismiss button and a button for what to do about it.
class CQVRDismissableWarningEntry : public CQVRBaseStatusEntry {
    Q_OBJECT

public:
    CQVRDismissableWarningEntry(CQVRStatusDismissableWarning* pFrame, IStatusEntryOwner* pOwner,
                                EDismissableWarning eWarning, const QStringList& arguments,
                                const QDateTime& raised);

    /// Looks up the warning's texts, "Warning_<name>_Header" and the like, and fills in its
    /// arguments.
    virtual void BuildTexts();
    /// Lays the texts out in that width.
    virtual void BuildLayout(int nWidth, int nLeft, int nRight);

    EDismissableWarning GetWarning() const { return m_eWarning; }
    const QString& GetDescription() const { return m_sDescription; }
    const QString& GetActionUrl() const { return m_sActionUrl; }
    const QString& GetTimeText() const { return m_sTimeText; }

public slots:
    void OnDismissButtonClicked();

private:
    CQVRStatusDismissableWarning* m_pFrame;
    QString m_sHeader;
    QString m_sDescription;
    QString m_sAction;
    QString m_sActionUrl;
    QString m_sTimeText;
    QStringList m_arguments;
    EDismissableWarning m_eWarning;
    CQVRDismissableWarningLabel* m_pHeaderLabel = nullptr;
    CQVRDismissableWarningLabel* m_pDescriptionLabel = nullptr;
    CQVRDismissableWarningLabel* m_pTimeLabel = nullptr;
    CQDismissableWarningPushButton* m_pDismissButton = nullptr;
    CQDismissableWarningPushButton* m_pActionButton = nullptr;
    QDateTime m_raised;
};
