#pragma once

// Each packet protection engine, made by name, for tests that run over all of them.

#include "tethra/driver_tethra/link/trlcrypt.h"
#include "tethra/driver_tethra/link/trlcryptintelipsec.h"
#include "tethra/driver_tethra/link/trlcryptopenssl.h"
#include "tethra/driver_tethra/link/trlcryptsoft.h"

#include <memory>

struct EngineCase_t {
    const char* pchName;
    std::unique_ptr<TRLCrypt> (*pMake)();
};

inline const EngineCase_t k_engines[] = {
    {"Soft", [] { return std::unique_ptr<TRLCrypt>(new TRLCryptSoft("TethraTX")); }},
    {"IntelIpsec", [] { return std::unique_ptr<TRLCrypt>(new TRLCryptIntelIpsec("TethraTX")); }},
    {"OpenSSL", [] { return std::unique_ptr<TRLCrypt>(new TRLCryptOpenSSL("TethraTX")); }},
};
