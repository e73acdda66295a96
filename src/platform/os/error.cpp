/*
 * Turns an errno value into text, using the pointer that strerror_r returns, which need not be the
 * buffer.
 */
#include "os/error.h"

#include <cstring>

namespace os {

std::string CError::Text() const {
    char buffer[128];
    return strerror_r(m_nCode, buffer, sizeof(buffer));
}

} // namespace os
