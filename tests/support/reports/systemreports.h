#pragma once

#include <cstddef>
#include <string>

namespace support {

/// What the report texts below say, so that tests compare against one place.
struct ReportFacts_t {
    static constexpr const char* k_pchHeadsetSerial = "SIM-0A1B2C3D";
    static constexpr const char* k_pchRuntimeVersion = "2.4.1";
    static constexpr const char* k_pchOperatingSystem = "Debian GNU/Linux 12 (bookworm)";
    static constexpr const char* k_pchRuntimeDirectory = "/opt/lumetra";
    static constexpr const char* k_pchStoreVersion = "1.0.4.2";
    static constexpr const char* k_pchUserIpd = "0.0631";
    static constexpr const char* k_pchLogFile = "server.txt";
};

/// A report of the older untagged layout, its sections found by their headings. Its server log
/// holds nBanners start banners and, after the first, enough further lines that the whole text
/// reaches at least unMinimumBytes.
std::string LegacyReport(int nBanners, size_t unMinimumBytes = 0);

/// A report of the tagged layout that the status app writes, with nBanners start banners in its
/// server log.
std::string TaggedReport(int nBanners);

} // namespace support
