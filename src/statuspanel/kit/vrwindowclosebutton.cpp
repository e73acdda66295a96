/*
 * Counts a scale above 1.0 as high; exactly 1.0 is not.
 */
#include "statuspanel/kit/vrwindowclosebutton.h"

#include "statuspanel/kit/appearance.h"

bool CQVRWindowCloseButton::IsHighDpi() const {
    return GetDpiScale() > 1.0;
}
