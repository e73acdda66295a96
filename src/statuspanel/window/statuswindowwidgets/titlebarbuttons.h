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

/// Names the runtime on a status menu button, with the store's branch once the store client has
/// told it, and logs what the name was made of.
void UpdateStatusMenuButtonText(QPushButton* pButton);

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
/// button's `pinned` look once the setting's change comes back, or the runtime's settings come
/// or go with its connection.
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
