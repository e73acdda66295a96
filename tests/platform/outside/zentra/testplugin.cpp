/*
 * Exports one function that binds this library as a plug-in, with one binding shared by its calls.
 */
#include "outside/zentrabinding.h"

/// The plug-in's own module, or null.
extern "C" __attribute__((visibility("default"))) void* BindAsPlugin() {
    static ZentraBinding s_binding("test_zentra_whole.so");
    // Stays null where the binding fills in no handle.
    void* hModule = nullptr;
    s_binding.LoadPluginInterfaceOnce();
    s_binding.GetPluginModuleHandle(&hModule);
    return hModule;
}
