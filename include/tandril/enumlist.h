#pragma once

// An enumeration whose values have printable names is written once, as a list macro that calls its
// argument with (name, value) for each value. The enumeration and its name table both expand it.

/// Expands one row of such a list into an enumerator.
#define VR_ENUMERATOR(name, value, ...) name = value,
