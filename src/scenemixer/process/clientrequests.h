#pragma once

#include "scenemixer/process/mixerparts.h"

class CConnectionThread;

/// Serves every request on the compositor's pipe but the connect message. One that comes before an
/// accepted connect ends the connection, whose context is a CSceneMixerClientContext.
void RegisterClientRequests(CConnectionThread& connection, const MixerParts_t& parts);
