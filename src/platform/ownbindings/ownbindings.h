#pragma once

#include <cstddef>

// For a library that is loaded into other people's programs. The dynamic linker binds a library's
// references to the first definition of each name in the process, so a program that carries its
// own copy of a library that this one needs, under the same names, would take over its calls.
//
// This library binds every such reference of each library that needs it, and of the libraries
// that those need, back to the definition among them, as if they had been linked symbolically.
// The C and C++ runtimes stay as the process chose them, since a program may replace its
// allocator, and a sanitizer does. It does so when it is loaded: after every library has been
// relocated, and before the constructors of those that follow it in the list of what the library
// needs. So it comes after them in that list, which is where the dynamic linker calls their
// constructors after its own.

/// The number of references that were bound back.
extern "C" [[gnu::visibility("default")]] size_t LumetraGetOwnBindingsCount();
