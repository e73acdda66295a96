#pragma once

#include <QString>

/// The value with six decimals and no exponent, as "%f" writes it: 0.5 is "0.500000".
QString FloatToString(float flValue);
