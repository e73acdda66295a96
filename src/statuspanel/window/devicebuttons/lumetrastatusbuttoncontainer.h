#pragma once

#include <QFrame>
#include <QList>

class QWidget;

/// Sets its buttons out in rows of seven, each centred in its column with the spacer on its right.
class CQLumetraStatusButtonContainer : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int spacer_width MEMBER m_nSpacerWidth)

public:
    static constexpr int k_nColumns = 7;

    explicit CQLumetraStatusButtonContainer(QWidget* pParent = nullptr);

    void AddButton(QWidget* pButton);
    void UpdateLayout();
    /// Takes the buttons out without deleting them.
    void ClearButtons();
    const QList<QWidget*>& GetButtons() const { return m_buttons; }

private:
    QList<QWidget*> m_buttons;
    /// Set by the style sheet.
    int m_nSpacerWidth = 0;
};
