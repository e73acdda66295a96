#pragma once

#include <QLabel>

// The status window's lines, told apart by the style sheets: the system's state, the running
// application, and the base stations' message while they change power state.

class CQLumetraStatusLabel : public QLabel {
    Q_OBJECT

public:
    explicit CQLumetraStatusLabel(QWidget* pParent) : QLabel(pParent) {}
};

class CQLumetraApplicationLabel : public QLabel {
    Q_OBJECT

public:
    explicit CQLumetraApplicationLabel(QWidget* pParent) : QLabel(pParent) {}
};

class CQLumetraBaseStationStatusLabel : public QLabel {
    Q_OBJECT

public:
    explicit CQLumetraBaseStationStatusLabel(QWidget* pParent) : QLabel(pParent) {}
};
