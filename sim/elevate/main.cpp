// The prompt that asks a person to let a program run with the administrator's rights, installed
// as "pkexec" where a test wants one:
//
//     pkexec PROGRAM [ARGUMENT...]
//
// Each request is appended to the file that ELEVATE_RECORD names, as the program and its arguments
// on one line each, then a line "--". While the file that ELEVATE_DECLINE names exists, the person
// says no: nothing runs, and it ends with 126. Otherwise it becomes the program; one that cannot
// be run ends it with 127.

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int k_nDeclined = 126;
constexpr int k_nNotRun = 127;

void Record(int argc, char** argv) {
    const char* pchRecord = std::getenv("ELEVATE_RECORD");
    if (!pchRecord)
        return;
    if (FILE* pFile = std::fopen(pchRecord, "a")) {
        for (int nArgument = 1; nArgument < argc; ++nArgument)
            std::fprintf(pFile, "%s\n", argv[nArgument]);
        std::fprintf(pFile, "--\n");
        std::fclose(pFile);
    }
}

bool PersonDeclines() {
    const char* pchDecline = std::getenv("ELEVATE_DECLINE");
    struct stat file {};
    return pchDecline && stat(pchDecline, &file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pkexec PROGRAM [ARGUMENT...]\n");
        return k_nNotRun;
    }
    Record(argc, argv);
    if (PersonDeclines()) {
        std::fprintf(stderr, "Error executing command as another user: Request dismissed\n");
        return k_nDeclined;
    }
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    return k_nNotRun;
}
