#pragma once

class CQLumetraStatusIcon;
class QLabel;
class QMovie;

/// What one label shows of its icons: a picture, or a shared animation that it counts itself
/// among the users of while it shows it, or the placeholder's picture when the state has none.
class CStatusIconDisplay {
public:
    CStatusIconDisplay() = default;
    CStatusIconDisplay(const CStatusIconDisplay&) = delete;
    ~CStatusIconDisplay() { Release(); }

    /// The icon may be null, or hold neither a picture nor an animation.
    void Show(QLabel& label, const CQLumetraStatusIcon* pIcon,
              const CQLumetraStatusIcon* pPlaceholder);
    /// Stops counting as a user of the animation shown; the label keeps its last frame.
    void Release();

private:
    QMovie* m_pShownMovie = nullptr; ///< Not owned.
};
