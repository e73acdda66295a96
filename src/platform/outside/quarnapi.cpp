#include "outside/quarnapi.h"

#include "outside/outsidelibrary.h"

namespace {

std::optional<QuarnApi_t> LoadQuarnApi() {
    auto library = LoadOutsideLibrary("quarn_api64.so");
    if (!library)
        return std::nullopt;

    QuarnApi_t api;
#define QUARN_BIND_ENTRY_POINT(name)                                                               \
    if (!library->Bind(#name, api.name))                                                           \
        return std::nullopt;
    QUARN_ENTRY_POINTS(QUARN_BIND_ENTRY_POINT)
#undef QUARN_BIND_ENTRY_POINT
    library->Leak();
    return api;
}

} // namespace

const QuarnApi_t* GetQuarnApi() {
    static const std::optional<QuarnApi_t> s_api = LoadQuarnApi();
    return s_api ? &*s_api : nullptr;
}
