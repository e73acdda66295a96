#pragma once

class QWidget;

namespace bench {

/// A modal window that the figure itself opens and measures, and that needs no answer while it
/// works: the filter that fails a figure for each modal dialog lets it be.
void MarkMeasuredWindow(QWidget& window);

} // namespace bench
