#pragma once

// A program's own copy of a library, of which each function is broken: it ends the program.

[[noreturn]] void CallBrokenCopy(const char* pchName);

#define BROKEN_COPY(index, name)                                                                   \
    extern "C" [[gnu::visibility("default"), gnu::used]] void BrokenCopy##index() asm(#name);      \
    extern "C" void BrokenCopy##index() {                                                          \
        CallBrokenCopy(#name);                                                                     \
    }

extern const int g_nBrokenCopies;
extern const char* const g_pchFirstBrokenCopy;
