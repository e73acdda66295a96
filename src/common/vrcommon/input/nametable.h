#pragma once

#include "vrcore/strings.h"

/// One row of a table of the words that input files use for an enumeration.
template <class Enum>
struct NamedValue_t {
    Enum eValue;
    const char* pchName;
};

/// Ignores case.
template <class Enum, size_t k_unRows>
Enum ValueOfName(const NamedValue_t<Enum> (&table)[k_unRows], std::string_view svName,
                 Enum eDefault) {
    for (const auto& row : table) {
        if (StringEqualsIgnoreCase(svName, row.pchName))
            return row.eValue;
    }
    return eDefault;
}

template <class Enum, size_t k_unRows>
const char* NameOfValue(const NamedValue_t<Enum> (&table)[k_unRows], Enum eValue,
                        const char* pchDefault) {
    for (const auto& row : table) {
        if (row.eValue == eValue)
            return row.pchName;
    }
    return pchDefault;
}
