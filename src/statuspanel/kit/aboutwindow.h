#pragma once

#include "statuspanel/kit/vrwindow.h"

/// The runtime's version and build date.
class CQAboutWindow : public CQVRWindow {
    Q_OBJECT
public:
    explicit CQAboutWindow(QWidget* pParent = nullptr);

    /// The build label's text for a build number, read as seconds since 1970; one blank for 0.
    static QString BuiltText(int64_t nBuild);
};
