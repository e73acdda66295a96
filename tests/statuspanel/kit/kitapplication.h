#pragma once

#include "statuspanel/kit/vrtranslator.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>

namespace support {

/// One application on the offscreen platform for all tests of the program, with the status app's
/// content folders, style sheets and English texts, as the status app sets them up.
class KitApplication : public ::testing::Test {
public:
    static void SetUpTestSuite();

    /// Runs `act` on the first visible top-level widget of type T once it shows, from within the
    /// event loop that shows it; false when none showed before the deadline.
    template <typename T>
    static void WhenShown(std::function<void(T&)> act) {
        WhenShownImpl([act](QWidget& widget) {
            if (auto* pWidget = qobject_cast<T*>(&widget)) {
                act(*pWidget);
                return true;
            }
            return false;
        });
    }

    /// Runs the event loop until the condition holds; false when the deadline passed first.
    static bool ProcessEventsUntil(const std::function<bool()>& condition);

    static CQVRTranslator& Translator();

private:
    static void WhenShownImpl(std::function<bool(QWidget&)> act);
};

} // namespace support
