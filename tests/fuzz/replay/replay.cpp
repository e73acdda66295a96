// Replays fuzz inputs without libFuzzer: each argument is a file, or a folder whose files are
// replayed in name order. A fault shows as the crash, sanitizer report or assert that it causes;
// the name of the input goes first, so the log says which one it was.
//
// A target whose system runs threads of its own ends them in FuzzTargetEnd, which is called here
// before the process exits. An exit handler would be too late: exit destroys statics in the reverse
// order of their making, so those that the threads first used after the handler was registered
// (the software GPU's compiler has many) go before it runs, while the threads still use them.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* pnArgs, char*** pppchArgs);
extern "C" __attribute__((weak)) void FuzzTargetEnd();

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

/// How many inputs were replayed, or nothing when one could not be read.
std::optional<size_t> ReplayAll(int nArgs, char** ppchArgs) {
    size_t unReplayed = 0;
    for (int i = 1; i < nArgs; ++i) {
        for (const auto& input : ListInputs(ppchArgs[i])) {
            std::ifstream file(input, std::ios::binary);
            if (!file) {
                std::fprintf(stderr, "Cannot read %s\n", input.c_str());
                return std::nullopt;
            }
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
            std::fprintf(stderr, "Replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++unReplayed;
        }
    }
    std::fprintf(stderr, "Replayed %zu inputs\n", unReplayed);
    return unReplayed;
}

} // namespace

int main(int nArgs, char** ppchArgs) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&nArgs, &ppchArgs);
    const std::optional<size_t> unReplayed = ReplayAll(nArgs, ppchArgs);
    if (FuzzTargetEnd)
        FuzzTargetEnd();
    return unReplayed.value_or(0) > 0 ? 0 : 1;
}
