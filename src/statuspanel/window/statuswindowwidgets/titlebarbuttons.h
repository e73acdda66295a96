#pragma once

#include <QPushButton>

/// The status window's title-bar buttons. Style-sheet rules pick larger images by `highDPI`,
/// which is asked anew each time, as the screen's scale can change.
class CQLumetraStatusMenuButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool highDPI READ IsHighDpi)

public:
    explicit CQLumetraStatusMenuButton(QWidget* pParent) : QPushButton(pParent) {}
    static bool IsHighDpi();
};

class CQLumetraStatusMinimizeButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool highDPI READ IsHighDpi)

public:
    explicit CQLumetraStatusMinimizeButton(QWidget* pParent) : QPushButton(pParent) {}
    static bool IsHighDpi() { return CQLumetraStatusMenuButton::IsHighDpi(); }
};

/// Asks for the system's shutdown, as closing the window does.
class CQLumetraStatusCloseButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool highDPI READ IsHighDpi)

public:
    explicit CQLumetraStatusCloseButton(QWidget* pParent) : QPushButton(pParent) {}
    static bool IsHighDpi() { return CQLumetraStatusMenuButton::IsHighDpi(); }
};

/// Keeps the status window above the others: a click turns the user-interface setting
/// "StatusAlwaysOnTop" over. The window follows the setting, not the click, and so does the
/// button's `pinned` look once the setting's change comes back.
class CQLumetraStatusPinButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool highDPI READ IsHighDpi)
    Q_PROPERTY(bool pinned READ IsPinned NOTIFY pinnedChanged)

public:
    explicit CQLumetraStatusPinButton(QWidget* pParent);
    static bool IsHighDpi() { return CQLumetraStatusMenuButton::IsHighDpi(); }
    /// The setting; false without the runtime's settings.
    static bool IsPinned();

signals:
    void pinnedChanged();

public slots:
    void onClicked();
    void externalUpdate();
    void updateStyle();
};
