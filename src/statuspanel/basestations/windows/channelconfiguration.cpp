/*
 * Keeps the rules for the list of found stations: looking one up, merging a scan into the list,
 * and planning which stations change channel. The functions hold no state; the list, the highlight
 * test and the source of random numbers are passed in. A channel of -1 means unknown throughout,
 * and such a station neither conflicts nor gets a job. Jobs refer to stations by their index, and
 * MergeScanRecords() sorts and cuts the list, so a plan holds only until the next merge.
 */
#include "statuspanel/basestations/windows/channelconfiguration.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* k_pchSecondGenerationPrefix = "FSX-";
constexpr const char* k_pchUpdateModeName = "FSX-DFU";
constexpr int k_nAddressLength = 12;
constexpr uint32_t k_unOldestConfigurableRadio = 256;

// Sorts the better station first. Each test decides only when the two differ, and full equality
// gives false, as std::stable_sort requires. With equal tracking, a signal of -60 goes before -75
// however many hits either has.
bool BetterScanEntry(const BaseStationConfigEntry_t& a, const BaseStationConfigEntry_t& b) {
    if (a.scan.bTracked != b.scan.bTracked)
        return a.scan.bTracked;
    // The flags are equal here, so both stations are tracked and their device indices can be
    // compared.
    if (a.scan.bTracked) {
        const bool bATrackedNow = a.scan.nDeviceIndex != -1;
        const bool bBTrackedNow = b.scan.nDeviceIndex != -1;
        if (bATrackedNow != bBTrackedNow)
            return bATrackedNow;
    }
    if (a.scan.nRssi != b.scan.nRssi)
        return a.scan.nRssi > b.scan.nRssi;
    return a.scan.nHits > b.scan.nHits;
}

/// Forgets what was read of a station, so that it is read again.
void ResetReadState(BaseStationConfigEntry_t& entry) {
    // The scan record, the firmware flag and the highlight stay; a running blink is dropped along
    // with the properties.
    entry.properties = {};
    entry.identify = {};
    entry.bConnectionAttempted = false;
}

} // namespace

int FindConfigEntry(const std::vector<BaseStationConfigEntry_t>& entries, const QString& sText) {
    const bool bByName = sText.startsWith(QLatin1String(k_pchSecondGenerationPrefix));
    if (!bByName && sText.size() != k_nAddressLength)
        return -1;
    for (size_t unIndex = 0; unIndex < entries.size(); ++unIndex) {
        const BaseStationScan_t& scan = entries[unIndex].scan;
        const QString sField = QString::fromStdString(bByName ? scan.strName : scan.strAddress);
        if (sField.compare(sText, Qt::CaseInsensitive) == 0)
            return static_cast<int>(unIndex);
    }
    return -1;
}

void MergeScanRecords(std::vector<BaseStationConfigEntry_t>& entries,
                      const QVector<BaseStationScan_t>& records,
                      const std::function<bool(const QString&)>& isHighlighted) {
    for (const BaseStationScan_t& record : records) {
        const QString sName = QString::fromStdString(record.strName);
        if (sName.compare(QLatin1String(k_pchUpdateModeName), Qt::CaseInsensitive) == 0)
            continue;
        // New entries join the list at once, so a second record with the same "FSX-" name in one
        // scan replaces the first instead of adding the station twice.
        if (const int nIndex = FindConfigEntry(entries, sName); nIndex >= 0) {
            entries[nIndex].scan = record;
            continue;
        }
        // This reference is good only until the next emplace_back(), which may move the entries.
        BaseStationConfigEntry_t& entry = entries.emplace_back();
        entry.scan = record;
        entry.bHighlighted = isHighlighted(sName);
    }
    // Sorting has to come before the cut, so that the worst stations are the ones dropped. It also
    // makes indices taken before the merge stale.
    std::stable_sort(entries.begin(), entries.end(), BetterScanEntry);
    if (entries.size() > k_unMaxConfigEntries)
        entries.resize(k_unMaxConfigEntries);
    for (BaseStationConfigEntry_t& entry : entries) {
        // A station marked as needing a firmware update keeps its state, so it is not set up for
        // another read.
        if (entry.properties.nChannel == -1 && !entry.bFirmwareUpdateRequired)
            ResetReadState(entry);
    }
}

bool NeedsFirmwareUpdate(const BaseStationRadioProperties_t& properties) {
    // The bound itself counts as too old: radio version 256 needs the update, while 257 does not
    // unless the MCU version is 0.
    return properties.nRadioVersion <= k_unOldestConfigurableRadio || properties.nMcuVersion == 0;
}

std::vector<ChannelJob_t> PlanChannelChanges(const std::vector<BaseStationConfigEntry_t>& entries,
                                             const std::function<int()>& randomNumber) {
    std::vector<ChannelJob_t> jobs;
    std::vector<int> freeChannels;
    for (int nChannel = k_nFirstChannel; nChannel <= k_nLastChannel; ++nChannel) {
        std::vector<int> users;
        for (size_t unIndex = 0; unIndex < entries.size(); ++unIndex) {
            if (entries[unIndex].properties.nChannel == nChannel)
                users.push_back(static_cast<int>(unIndex));
        }
        if (users.empty()) {
            freeChannels.push_back(nChannel);
            continue;
        }
        // The weakest station keeps the channel: the others are the ones it would drown.
        std::stable_sort(users.begin(), users.end(), [&](int a, int b) {
            const BaseStationScan_t& scanA = entries[a].scan;
            const BaseStationScan_t& scanB = entries[b].scan;
            if (scanA.nRssi != scanB.nRssi)
                return scanA.nRssi < scanB.nRssi;
            return scanA.nHits < scanB.nHits;
        });
        for (size_t unUser = 1; unUser < users.size(); ++unUser)
            jobs.push_back({.nEntryIndex = users[unUser]});
    }

    const int nFree = static_cast<int>(freeChannels.size());
    // The check on nFree also keeps the remainders below from dividing by zero. randomNumber must
    // not return a negative number, since the remainder is used as an index.
    for (int nSwap = 0; nFree > 0 && nSwap < 2 * nFree; ++nSwap) {
        const int a = randomNumber() % nFree;
        const int b = randomNumber() % nFree;
        if (a != b)
            std::swap(freeChannels[a], freeChannels[b]);
    }
    for (ChannelJob_t& job : jobs) {
        // Channels run out only when more than 16 stations sit on channels 1 to 16. With 20 of
        // them, 16 can have a channel of their own and 4 jobs keep -1.
        if (freeChannels.empty())
            break;
        job.nNewChannel = freeChannels.back();
        freeChannels.pop_back();
    }
    // Sorted after the channels are handed out, so when they run short, the jobs from the lowest
    // shared channels have been served first.
    std::stable_sort(jobs.begin(), jobs.end(), [](const ChannelJob_t& a, const ChannelJob_t& b) {
        return a.nEntryIndex < b.nEntryIndex;
    });
    return jobs;
}

int CountUnknownChannels(const std::vector<BaseStationConfigEntry_t>& entries) {
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const auto& entry) {
        return entry.properties.nChannel == -1;
    }));
}

bool HasChannelConflict(const std::vector<BaseStationConfigEntry_t>& entries, size_t unIndex) {
    const int nChannel = entries[unIndex].properties.nChannel;
    // Two stations with unknown channels would otherwise compare equal and look like a conflict.
    if (nChannel == -1)
        return false;
    for (size_t unOther = 0; unOther < entries.size(); ++unOther) {
        if (unOther != unIndex && entries[unOther].properties.nChannel == nChannel)
            return true;
    }
    return false;
}
