#include "outside/servicemanager.h"

#include "outside/outsidelibrary.h"

os::CResult<IServiceManager*> OpenServiceManager() {
    static IServiceManager* const s_pManager = []() -> IServiceManager* {
        auto library = LoadOutsideLibrary("servicemanager.so");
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
