/*
 * Formats a float with fixed decimals, so 0.0000001 becomes "0.000000".
 */
#include "statuspanel/core/floattext.h"

QString FloatToString(float flValue) {
    return QString::asprintf("%f", static_cast<double>(flValue));
}
