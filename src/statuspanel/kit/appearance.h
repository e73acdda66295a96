#pragma once

#include <QPixmap>
#include <QString>
#include <Qt>

class QLabel;
class QWidget;

// The status app sizes its windows itself, in pixels times the screen's scale, and takes every
// colour, font and image from its style sheets.

/// The primary screen's logical dots per inch over 96; 1 without a screen.
double GetDpiScale();

/// Pixels times the scale, truncated: 10 at 1.5 is 15, 3 at 1.25 is 3.
int ScaledPixels(int nPixels, double flScale);
int ScaledPixels(int nPixels);

/// The picture of a file name such as "icons:messagebox_warning.png"; above scale 1 its
/// "_2x" variant where there is one.
QPixmap LoadScaledPixmap(const QString& sPath);

/// A label that shows that picture at its own size, named for the style sheet.
QLabel* MakeImageLabel(const char* pchObjectName, const QString& sPath, QWidget* pParent);

/// The source at the screen's scale times the factor, each side rounded, smoothly; a copy when
/// that scale is 1 or a side would be empty.
QPixmap ScalePixmapForDpi(const QPixmap& source, double flFactor);
QPixmap ScalePixmapForDpi(const QPixmap& source, double flFactor, double flDpiScale);

/// The flags of every status app window: frameless, with a minimize button and a system menu, and
/// no context-help button.
Qt::WindowFlags StatusPanelWindowFlags(Qt::WindowFlags flags);

/// The common style sheet followed by the named one, from the "stylesheets" search path; the
/// argument after "-qss" names another common sheet. Read once for each name, unless forced,
/// and kept as a property of the application object.
QString LoadStylesheet(const QString& sName, bool bForce);

/// LoadStylesheet of the desktop's sheet.
QString GetDesktopStylesheet(bool bForce = false);
