#pragma once

class CAppCore;
class IApplicationServer;

/// The application manager at the other end of the connection, which a process has only one of.
IApplicationServer& GetRemoteApplicationServer(CAppCore& connection);
