#include "pylonradio/stationscan.h"

#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/protocol/dezedozuerror.h"
#include "pylonradio/vl2lines.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace pylonradio {
namespace {

constexpr size_t k_unFirstGenerationNameChars = 13;
constexpr size_t k_unSecondGenerationNameChars = 12;
constexpr size_t k_unAddressChars = 12;
constexpr int32_t k_nKindFirstGeneration = 1;
constexpr int32_t k_nKindSecondGeneration = 2;

/// The value of the leading hexadecimal digits; nothing when the text begins with none.
std::optional<unsigned long> LeadingHex(const std::string& sText) {
    if (sText.empty() || !std::isxdigit(static_cast<unsigned char>(sText.front())))
        return std::nullopt;
    return std::strtoul(sText.c_str(), nullptr, 16);
}

/// A first-generation name repeats the address's last byte in its characters 8 and 9.
bool NameCarriesAddressByte(const std::string& sName, const std::string& sAddress) {
    const auto nameByte = LeadingHex(sName.substr(7, 2));
    const auto addressByte = LeadingHex(sAddress.substr(10, 2));
    return nameByte && addressByte &&
           static_cast<uint8_t>(*nameByte) == static_cast<uint8_t>(*addressByte);
}

bool EqualsIgnoringCase(const std::string& sLeft, const std::string& sRight) {
    return strcasecmp(sLeft.c_str(), sRight.c_str()) == 0;
}

} // namespace

bool IsValidAddress(const std::string& sAddress) {
    return sAddress.size() == k_unAddressChars &&
           std::all_of(sAddress.begin(), sAddress.end(), [](char ch) {
               return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
           });
}

bool ParseAddressBytes(const std::string& sAddress, std::array<uint8_t, 6>* pBytes) {
    if (sAddress.size() != k_unAddressChars ||
        !std::all_of(sAddress.begin(), sAddress.end(),
                     [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }))
        return false;
    if (pBytes) {
        for (size_t unPair = 0; unPair < 6; ++unPair)
            (*pBytes)[5 - unPair] = static_cast<uint8_t>(
                std::strtoul(sAddress.substr(unPair * 2, 2).c_str(), nullptr, 16));
    }
    return true;
}

bool ParseScanLine(const std::string& sLine, BaseStationScanRecord* pRecord) {
    const auto address = vl2::FindGroup(sLine, vl2::ScanAddressPattern(), 2);
    if (!address || address->empty())
        return false;
    auto name = vl2::FindGroup(sLine, vl2::ScanNamePattern(), 3);
    if (!name)
        return false;
    int32_t nKind = 0;
    if (name->starts_with(k_svFirstGenerationNamePrefix) &&
        name->size() >= k_unFirstGenerationNameChars) {
        nKind = k_nKindFirstGeneration;
        name->resize(k_unFirstGenerationNameChars);
        if (!NameCarriesAddressByte(*name, *address))
            return false;
    } else if ((name->starts_with(k_svSecondGenerationNamePrefix) &&
                name->size() >= k_unSecondGenerationNameChars) ||
               *name == k_svUpdateModeName) {
        nKind = k_nKindSecondGeneration;
        if (name->size() > k_unSecondGenerationNameChars)
            name->resize(k_unSecondGenerationNameChars);
    } else {
        return false;
    }
    const auto rssi = vl2::FindGroup(sLine, vl2::ScanRssiPattern(), 2);
    if (!rssi || rssi->find_first_of("0123456789") == std::string::npos)
        return false;
    pRecord->nKind = nKind;
    pRecord->sName = std::move(*name);
    pRecord->sAddress = *address;
    pRecord->sManufacturer = vl2::FindGroup(sLine, vl2::ScanManufacturerPattern(), 3).value_or("");
    pRecord->sMatchedCandidate.clear();
    pRecord->nRssi = static_cast<int32_t>(std::strtol(rssi->c_str(), nullptr, 10));
    pRecord->nSightings = 1;
    return true;
}

bool MatchScanCandidate(const BaseStationScanRecord& record,
                        const std::vector<std::string>& candidates, unsigned* pIndex) {
    for (unsigned unIndex = 0; unIndex < candidates.size(); ++unIndex) {
        const std::string& sCandidate = candidates[unIndex];
        bool bMatch = false;
        if (sCandidate.size() == k_unSecondGenerationNameChars &&
            strncasecmp(sCandidate.c_str(), k_svSecondGenerationNamePrefix.data(),
                        k_svSecondGenerationNamePrefix.size()) == 0) {
            // A first-generation station is known to the tracking system by a second-generation
            // style name that ends in the same four characters as its advertised one.
            if (record.nKind == k_nKindFirstGeneration)
                bMatch = record.sName.size() > 9 &&
                         EqualsIgnoringCase(record.sName.substr(9), sCandidate.substr(8));
            else if (record.nKind == k_nKindSecondGeneration)
                bMatch = EqualsIgnoringCase(record.sName, sCandidate);
        } else if (IsValidAddress(sCandidate)) {
            bMatch = EqualsIgnoringCase(record.sAddress, sCandidate);
        }
        if (bMatch) {
            *pIndex = unIndex;
            return true;
        }
    }
    return false;
}

void CopyScanResults(const std::vector<BaseStationScanRecord>& collected,
                     std::vector<BaseStationScanRecord>* pResults) {
    if (!pResults)
        return;
    *pResults = collected;
    for (BaseStationScanRecord& record : *pResults) {
        if (record.nSightings > 1)
            record.nRssi /= record.nSightings;
    }
    std::stable_sort(pResults->begin(), pResults->end(),
                     [](const auto& left, const auto& right) { return left.nRssi > right.nRssi; });
}

BaseStationWirelessResult_t
CHTCDezeDozuClient::BS_Scan(const std::string& sNameFilter,
                            const std::vector<std::string>& candidates, int nStopRule,
                            int nTimeoutInSeconds, std::vector<BaseStationScanRecord>* pResults) {
    if (!CheckVl2Ready("BS_Scan"))
        return {BaseStationWireless_Error, 0};
    if (pResults)
        pResults->clear();
    // The filter goes inside double quotes: one of its own would end it early and let the rest
    // pass as options of the command.
    if (sNameFilter.find('"') != std::string::npos) {
        LogMessage(3, "%s: Invalid name filter.\n", "BS_Scan");
        return {BaseStationWireless_InvalidArgument, 0};
    }
    const vl2::LinkTimeout_t timeout = vl2::MakeLinkTimeout(nTimeoutInSeconds);
    const std::string sCommand = vl2::FormatCommand(vl2::CommandFormat(EVl2Command::Scan),
                                                    sNameFilter.c_str(), timeout.unUnits);
    if (const int32_t nSent = VL2_WriteCommand(sCommand, 0))
        return MakeResult(nSent);
    std::vector<BaseStationScanRecord> collected;
    const int32_t nResult = VL2_HandleScanResponse(m_unCommandTag, candidates, nStopRule,
                                                   &collected, timeout.flReplyWaitSeconds);
    if (nResult != DezeDozuError_Success)
        return MakeResult(nResult);
    CopyScanResults(collected, pResults);
    return {BaseStationWireless_Success, 0};
}

int32_t CHTCDezeDozuClient::VL2_HandleScanResponse(uint16_t unTag,
                                                   const std::vector<std::string>& candidates,
                                                   int nStopRule,
                                                   std::vector<BaseStationScanRecord>* pRecords,
                                                   float flWaitSeconds) {
    const char* pchName = "VL2_HandleScanResponse";
    std::vector<bool> seen(candidates.size(), false);
    int nFiltered = 0;
    for (;;) {
        std::string sLine;
        if (VL2_ReadResponse(&sLine, flWaitSeconds, false) == 0) {
            LogMessage(0, "%s: End of scanning, %d filtered\n", pchName, nFiltered);
            return DezeDozuError_Error;
        }
        const uint16_t unLineTag = vl2::FindTag(sLine).value_or(0);
        if (unLineTag != unTag) {
            LogMessage(1, "%s: Rejected %4.4X\n", pchName, unLineTag);
            continue;
        }
        LogMessage(1, "%s: Found %4.4X\n", pchName, unLineTag);
        if (int nCode = 0; VL2_ParseReturnCode(sLine, &nCode)) {
            LogMessage(0, "%s: End of scanning, %d filtered\n", pchName, nFiltered);
            return nCode;
        }
        BaseStationScanRecord record;
        if (!ParseScanLine(sLine, &record)) {
            ++nFiltered;
            continue;
        }
        bool bStop = false;
        if (unsigned unIndex = 0; MatchScanCandidate(record, candidates, &unIndex)) {
            record.sMatchedCandidate = candidates[unIndex];
            seen[unIndex] = true;
            const auto unSeen = static_cast<size_t>(std::count(seen.begin(), seen.end(), true));
            bStop =
                (nStopRule == 0 && unSeen == candidates.size()) || (nStopRule == 1 && unSeen >= 1);
        }
        bool bRepeat = false;
        if (pRecords) {
            const auto known =
                std::find_if(pRecords->begin(), pRecords->end(), [&](const auto& collected) {
                    return EqualsIgnoringCase(collected.sAddress, record.sAddress);
                });
            bRepeat = known != pRecords->end();
            if (bRepeat) {
                known->nRssi += record.nRssi;
                ++known->nSightings;
            } else {
                pRecords->push_back(std::move(record));
            }
        }
        LogMessage(bRepeat ? 1 : 0, "%s: Response: %s\n", pchName, sLine.c_str());
        if (bStop) {
            LogMessage(0, "%s: Stop Scanning. All scan completion candidates found, %d filtered\n",
                       pchName, nFiltered);
            VL2_Reset();
            return DezeDozuError_Success;
        }
    }
}

} // namespace pylonradio
