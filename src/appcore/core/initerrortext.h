#pragma once

#include "tandril/initerror.h"

/// The text that applications show for a start-up error, with its value in parentheses.
/// Applications word a few errors otherwise than the rest of the system, and show the symbol
/// for the headset-data errors that the common table words alike.
const char* ClientInitErrorText(vr::EVRInitError eError);
