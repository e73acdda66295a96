#pragma once

#include "outside/quarninterfaces.h"

#include <string_view>

/// One row of the table of interfaces that the library knows.
struct StoreInterface_t {
    std::string_view svVersion;
    EQuarnScope eScope;
    void* pInterface;
};

/// Null for an unknown version.
const StoreInterface_t* FindStoreInterface(std::string_view svVersion);

/// Frees the texts that interfaces have handed to the calling thread.
void ReleaseThreadTexts();
