// signimage PRIVATE_KEY.pem FILE...: gives each file the maker's signature block, in place.

#include "vrcommon/kestrumpesignature/kestrumpesignature.h"

#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: signimage PRIVATE_KEY.pem FILE...\n");
        return 2;
    }
    FILE* pKeyFile = std::fopen(argv[1], "r");
    EVP_PKEY* pKey = pKeyFile ? PEM_read_PrivateKey(pKeyFile, nullptr, nullptr, nullptr) : nullptr;
    if (pKeyFile)
        std::fclose(pKeyFile);
    if (!pKey) {
        std::fprintf(stderr, "signimage: cannot read the key %s\n", argv[1]);
        return 1;
    }
    int nExitCode = 0;
    for (int nFile = 2; nFile < argc; ++nFile) {
        std::ifstream input(argv[nFile], std::ios::binary);
        std::vector<uint8_t> image{std::istreambuf_iterator<char>(input), {}};
        if (!input || !SignImage(image, pKey) ||
            !std::ofstream(argv[nFile], std::ios::binary | std::ios::in)
                 .write(reinterpret_cast<const char*>(image.data()), image.size())) {
            std::fprintf(stderr, "signimage: cannot sign %s\n", argv[nFile]);
            nExitCode = 1;
        }
    }
    EVP_PKEY_free(pKey);
    return nExitCode;
}
