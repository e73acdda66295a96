#pragma once

/// Whether a compositing manager holds the display's screen, so that a translucent window
/// blends with what lies below it; without one the screen shows the window's own pixels. True
/// when that cannot be asked.
bool IsCompositingManagerRunning();

/// Whether windows are composited, which a window must be to stay above the others. True on
/// every system newer than the oldest generation that the features tell apart; on that one,
/// whether a compositing manager holds the display's screen, and true when that cannot be asked.
bool IsDesktopCompositionEnabled();
