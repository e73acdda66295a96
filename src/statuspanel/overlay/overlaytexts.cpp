#include "statuspanel/overlay/overlaytexts.h"

namespace {

QString TokenItself(const char* pchToken) {
    return QString::fromUtf8(pchToken);
}

OverlayTranslator_t g_pfnTranslate = &TokenItself;

} // namespace

void SetOverlayTranslator(OverlayTranslator_t pfnTranslate) {
    g_pfnTranslate = pfnTranslate ? pfnTranslate : &TokenItself;
}

QString OverlayText(const char* pchToken) {
    return g_pfnTranslate(pchToken);
}
