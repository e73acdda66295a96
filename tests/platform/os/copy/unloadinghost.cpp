// A program that carries no copy of the os layer, as an application that loads one of our
// libraries does. It loads the library of its argument, starts "sleep 600" through it, unloads
// it, and says the child's id once the library has gone. It ends when its input closes.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    void* pLibrary = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!pLibrary)
        return 3;
    using Spawn_t = uint32_t (*)(const char*, const char*);
    const auto pfnSpawn = reinterpret_cast<Spawn_t>(dlsym(pLibrary, "SpawnThroughThisCopy"));
    const uint32_t unChild = pfnSpawn ? pfnSpawn("sleep", "600") : 0;
    if (unChild == 0 || dlclose(pLibrary) != 0)
        return 4;
    if (dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD))
        return 5;
    std::printf("%u\n", unChild);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
