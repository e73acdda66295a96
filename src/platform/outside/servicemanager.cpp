#include "outside/servicemanager.h"

#include "outside/outsidelibrary.h"

os::CResult<IServiceManager*> OpenServiceManager() {
    static IServiceManager* const s_pManager = []() -> IServiceManager* {
        // A program outside the runtime, such as the helper service in its own folder, finds the
        // machine's library where the system looks for libraries.
        auto library = LoadOutsideLibrary("servicemanager.so");
        if (!library)
            library = LoadSystemLibrary("servicemanager.so");
        decltype(&GetServiceManager) pfnGet = nullptr;
        if (!library || !library->Bind("GetServiceManager", pfnGet))
            return nullptr;
        library->Leak();
        return pfnGet();
    }();
    if (!s_pManager)
        return os::CError(ELIBACC);
    return s_pManager;
}
