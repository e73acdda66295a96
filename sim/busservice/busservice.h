#pragma once

#include <gio/gio.h>

/// The one object that a stand-in for a bus service offers, with its one interface.
struct BusObject_t {
    const char* pchProgram; ///< Begins its lines on standard error.
    GBusType eBus;
    const char* pchBusName;
    const char* pchPath;
    const char* pchIntrospection;
    GDBusInterfaceMethodCallFunc pfnMethodCall;
    void* pContext; ///< What the method calls are given.
};

/// Offers the object under its name and answers its calls; says "ready" on standard output once
/// the name is its own. Ends the process when the bus goes; returns the exit code when the object
/// cannot be offered or another process has the name.
int ServeOnBus(const BusObject_t& object);
