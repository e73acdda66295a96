#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QMovie;
class QPushButton;
class CQVRWizard;

/// One step of a wizard. An action is the normalised signature of a slot of the wizard
/// ("OnCancel()") or the name of another page's state.
class CQVRWizardPage : public QWidget {
    Q_OBJECT
public:
    enum class EHeaderResult { None = 0, Success = 1, Failure = 2 };

    struct Description_t {
        QString sStateName;
        QString sTitleToken; ///< Empty: the wizard's default title.
        QString sLeftImage;
        bool bBusy = false; ///< Shows the loading animation.
        QString sHeaderToken;
        EHeaderResult eHeaderResult = EHeaderResult::None;
        QString sContentImage; ///< Empty: none.
        QString sUpperTextToken;
        QString sLowerTextToken;
        QString sLeftButtonToken;
        QString sLeftButtonAction; ///< Empty: no left button.
        QString sRightButtonToken;
        QString sRightButtonAction;
        QString sEnterAction;
        QString sLeaveAction;
    };

    CQVRWizardPage(Description_t description, CQVRWizard* pWizard);

    const Description_t& Description() const { return m_description; }

    /// The label shows the token's text, or is hidden when the token has none.
    static void SetLabelToken(QLabel* pLabel, const QString& sToken);

    void StartBusyAnimation();
    void StopBusyAnimation();
    bool IsBusyAnimationRunning() const;

private:
    QLabel* AddTextLabel(const char* pchObjectName, const QString& sToken);

    Description_t m_description;
    QMovie* m_pLoading = nullptr;
};
