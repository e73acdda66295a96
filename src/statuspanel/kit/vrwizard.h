#pragma once

#include "statuspanel/kit/vrwizarddialog.h"
#include "statuspanel/kit/vrwizardpage.h"

#include <QPointer>
#include <QWidget>

/// A guided dialog as a state machine: each page is a state, and the pages' buttons and their
/// enter and leave hooks name another state or a slot of the wizard, found by name at run time.
/// The wizard itself is never shown; its `wizard_width` and `wizard_height` come from the style
/// sheet and size its dialog.
class CQVRWizard : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int wizard_width MEMBER m_nWidth)
    Q_PROPERTY(int wizard_height MEMBER m_nHeight)
public:
    explicit CQVRWizard(QWidget* pParent = nullptr);
    ~CQVRWizard() override;

    /// Runs the dialog modally from the start state.
    void Start(Qt::WindowModality eModality);
    bool GotoState(const QString& sState);
    CQVRWizardPage* FindPage(const QString& sState) const;
    void RunAction(const QString& sAction);

    const QString& CurrentState() const { return m_sCurrentState; }
    CQVRWizardDialog* Dialog() const { return m_pDialog; }

public slots:
    void OnCancel();
    void OnDone();
    void OnLeftButtonClicked();
    void OnRightButtonClicked();
    void NoAction();

protected:
    void AddPage(CQVRWizardPage::Description_t description);
    void FixDialogSize();
    void SetStartState(const QString& sState) { m_sStartState = sState; }
    void SetDefaultTitle(const QString& sTitle) { m_sDefaultTitle = sTitle; }

private:
    /// Invokes the slot that the action names; false when it names none.
    bool InvokeSlot(const QString& sAction);
    CQVRWizardPage* CurrentPage() const;

    QString m_sCurrentState;
    QString m_sStartState;
    QString m_sDefaultTitle;
    QPointer<CQVRWizardDialog> m_pDialog;
    int m_nWidth = 350;  ///< Pixels.
    int m_nHeight = 350; ///< Pixels.
};
