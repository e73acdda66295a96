#pragma once

#include "tethra/driver_tethra/session/itrlsessionrowsource.h"

#include <json/value.h>

class CVRMailboxBase;
class TRLFrameStats;

/// The statistics row of a session, sent to the statistics collector's mailbox "ogs" every 10
/// seconds once the headset is active. A send that fails switches the rows off for the process.
/// Frame thread.
class TRLSessionRow {
public:
    static constexpr double k_flIntervalSeconds = 10;

    /// flSecondsSinceStart counts from the process's start; the first row comes 10 s after it.
    /// True when a row was sent.
    bool Update(double flSecondsSinceStart, const ITRLSessionRowSource& source,
                const TRLFrameStats& frameStats, const CVRMailboxBase& mailbox);

    static Json::Value BuildMessage(const ITRLSessionRowSource& source,
                                    const TRLFrameStats& frameStats);

    bool IsSwitchedOff() const { return m_bSwitchedOff; }
    double GetLastRowTime() const { return m_flLastRow; }

private:
    double m_flLastRow = 0;
    bool m_bSwitchedOff = false;
};
