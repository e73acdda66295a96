#pragma once

#include "statuspanel/kit/vrwindow.h"

#include <functional>

/// The one modal box by which the status app asks and tells the user things.
class CQVRMessageBox : public CQVRWindow {
    Q_OBJECT
public:
    /// The results of Show.
    static constexpr int k_nRejected = 0;
    static constexpr int k_nFirstButton = 100;
    static constexpr int k_nSecondButton = 101;

    /// Texts come translated. An empty button text hides that button; the second button is the
    /// default one. "%r", "%g" and "%b" in the message become the style sheet's link colour, for
    /// links of the caller's own. Escape rejects the box.
    static int Show(QWidget* pParent, const QString& sTitle, const QString& sIconPath,
                    const QString& sMessage, const QString& sFirstButton, bool bFirstButtonOnLeft,
                    const QString& sSecondButton);

    /// Called after every box, as the status window puts itself back on top then.
    static void SetShownCallback(std::function<void()> shown);

public slots:
    void OnButton0Clicked();
    void OnButton1Clicked();

private:
    explicit CQVRMessageBox(QWidget* pParent);
};
