#pragma once

#include "tandril/settings.h"

#include <cstdint>
#include <string>

/// The port of the server's web interface on 127.0.0.1: setting "lumetra"/"webInterfacePort",
/// which only tests change, else this.
inline constexpr uint16_t k_unDefaultWebInterfacePort = 27062;
uint16_t ReadWebInterfacePort(vr::IVRSettings* pSettings);

/// The web interface's origin on that port, "http://127.0.0.1:27062".
std::string MakeWebInterfaceOrigin(uint16_t unPort);

/// Whether this process may load from or connect to the web interface at 127.0.0.1:<port>: yes
/// when this user's process listens there, or nobody does (a connection then simply fails). When
/// another user's listener holds the port, as when our server could not listen there, no: its
/// pages and answers are a stranger's, and what a client sends would reach them. A refusal is
/// logged in one line. The listener is looked up as it is called: call it just before each use.
bool IsWebInterfaceOurs(uint16_t unPort);
