// Replays fuzz inputs without libFuzzer: each argument is a file, or a folder whose files are
// replayed in name order. A fault shows as the crash, sanitizer report or assert that it causes;
// the name of the input goes first, so the log says which one it was.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* pnArgs, char*** pppchArgs);

namespace {

std::vector<std::filesystem::path> ListInputs(const std::filesystem::path& path) {
    if (!std::filesystem::is_directory(path))
        return {path};
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

} // namespace

int main(int nArgs, char** ppchArgs) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&nArgs, &ppchArgs);
    size_t unReplayed = 0;
    for (int i = 1; i < nArgs; ++i) {
        for (const auto& input : ListInputs(ppchArgs[i])) {
            std::ifstream file(input, std::ios::binary);
            if (!file) {
                std::fprintf(stderr, "Cannot read %s\n", input.c_str());
                return 1;
            }
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
            std::fprintf(stderr, "Replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++unReplayed;
        }
    }
    std::fprintf(stderr, "Replayed %zu inputs\n", unReplayed);
    return unReplayed > 0 ? 0 : 1;
}
