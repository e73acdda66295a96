#pragma once

#include <QFrame>
#include <QString>

/// One page of the settings window, keyed by its frame id. Made without a parent; the window's
/// page stack takes it.
class CQDiagnosticsFrame : public QFrame {
    Q_OBJECT

public:
    using QFrame::QFrame;

    /// Another page became the visible one.
    virtual void OnFrameHidden() {}
    /// The page became the visible one, or the window was shown: pages refresh here.
    virtual void OnFrameShown() {}
    /// Asked when the user closes the window; the answer is kept as whether it opens at start.
    virtual bool ShouldReopenAtStart() const { return false; }
    virtual int GetFrameId() const = 0;
    /// Translated.
    virtual QString GetFrameName() const = 0;
};

/// The pages' keys, which the stored current page and the URL commands name.
inline constexpr int k_nBluetoothFrameId = 105;
inline constexpr int k_nBaseStationFrameId = 106;
