#pragma once

// The configuration window's model: the stations it found, and the plan that moves the stations
// that share a channel onto free ones. Kept apart from the window so that the rules read alone.

#include "statuspanel/basestations/basestationtypes.h"
#include "statuspanel/basestations/windows/basestationwindowkit.h"
#include "statuspanel/basestations/windows/radioproperties.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <vector>

/// One station as the configuration window knows it: what the last scan heard of it and what
/// a property read told. properties.nChannel is its sync-on-beam channel.
struct BaseStationConfigEntry_t {
    BaseStationScan_t scan;
    BaseStationRadioProperties_t properties;
    IdentifyBlink_t identify;
    /// A read or a write was started for it since the last scan.
    bool bConnectionAttempted = false;
    /// Its firmware is too old to be configured.
    bool bFirmwareUpdateRequired = false;
    /// Advanced view only: one of the controller's highlighted stations.
    bool bHighlighted = false;
};

/// One planned contact with a station.
struct ChannelJob_t {
    int32_t nEntryIndex = -1;
    /// -1: only connect and read the properties.
    int32_t nNewChannel = -1;
    bool bAttempted = false;
    /// The one job of the channel chooser or of a Retry.
    bool bRequestedByUser = false;
};

inline constexpr int k_nFirstChannel = 1;
inline constexpr int k_nLastChannel = 16;
/// A scan keeps this many stations, the best ones.
inline constexpr size_t k_unMaxConfigEntries = 25;

/// By "FSX-" name, else by a 12-character address; case is ignored; -1 when none matches.
int FindConfigEntry(const std::vector<BaseStationConfigEntry_t>& entries, const QString& sText);

/// Takes a scan's records in: known stations get the new record and keep the rest, new ones
/// come in with an unknown channel; "FSX-DFU" is left out. Then the best 25 are kept (tracked,
/// then tracked now, then the stronger signal, then more hits) and every station whose channel
/// is still unknown is read anew, unless it needs a firmware update.
void MergeScanRecords(std::vector<BaseStationConfigEntry_t>& entries,
                      const QVector<BaseStationScan_t>& records,
                      const std::function<bool(const QString&)>& isHighlighted);

/// True when a property read of these bits decides that the station's firmware is too old.
bool NeedsFirmwareUpdate(const BaseStationRadioProperties_t& properties);

/// The jobs that end every conflict: of the stations on one channel the weakest keeps it (fewer
/// hits on equal signal) and each other gets a free channel while there are any, -1 after; in
/// entry order. randomNumber shuffles the free channels.
std::vector<ChannelJob_t> PlanChannelChanges(const std::vector<BaseStationConfigEntry_t>& entries,
                                             const std::function<int()>& randomNumber);

int CountUnknownChannels(const std::vector<BaseStationConfigEntry_t>& entries);
/// True when another entry has the same known channel.
bool HasChannelConflict(const std::vector<BaseStationConfigEntry_t>& entries, size_t unIndex);
