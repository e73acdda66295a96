#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/firmwareupdaterecords.h"
#include "support/privatesystem.h"

#include <QCoreApplication>
#include <QSettings>

#include <thread>
#include <vector>

namespace {

/// A status app's own settings store in the test's folders.
class FirmwareUpdateRecords : public support::PrivateSystem {
protected:
    FirmwareUpdateRecords() {
        QCoreApplication::setOrganizationName(QStringLiteral("Kestrum"));
        QCoreApplication::setApplicationName(QStringLiteral("statuspanel"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(ConfigPath("qt")));
    }

    static QVariant Stored(const QString& strKey) {
        return QSettings().value(QStringLiteral("BaseStationUpdate/") + strKey);
    }

    CFirmwareUpdateRecords m_records;
};

TEST_F(FirmwareUpdateRecords, TheFirstAttemptRecordsBothAddressesOfTheStation) {
    EXPECT_EQ(m_records.RecordAttempt("FSX-1A2B3C4D", "C0FFEE000012", 0x900000F), 1);
    EXPECT_EQ(Stored("FSX-1A2B3C4D/Address0").toString(), "C0FFEE000012");
    EXPECT_EQ(Stored("FSX-1A2B3C4D/Address1").toString(), "C0FFEE000013");
    EXPECT_EQ(Stored("FSX-1A2B3C4D/HardwareId").toULongLong(), 0x900000Fu);
    EXPECT_EQ(Stored("FSX-1A2B3C4D/Attempts").toInt(), 1);
    EXPECT_TRUE(Stored("FSX-1A2B3C4D/PromptForRecovery").toBool());
    EXPECT_TRUE(m_records.IsRecoveryPromptPending());

    // Found again by either address, whatever their case; the next attempts count on.
    for (const char* pchKey : {"fsx-1a2b3c4d", "c0ffee000012", "C0FFEE000013"}) {
        BaseStationUpdateRecord_t record;
        ASSERT_TRUE(m_records.Find(pchKey, &record)) << pchKey;
        EXPECT_EQ(record.sSubgroup, "FSX-1A2B3C4D");
        EXPECT_EQ(record.nHardwareId, 0x900000Fu);
    }
    EXPECT_EQ(m_records.RecordAttempt("C0FFEE000013", "c0ffee000013", 0x900000F), 2);
    m_records.ResetAttempts("C0FFEE000012");
    EXPECT_EQ(Stored("FSX-1A2B3C4D/Attempts").toInt(), 1);
}

TEST_F(FirmwareUpdateRecords, TheUpdateModeAddressWrapsInItsLastByteOnly) {
    const std::pair<const char*, const char*> k_cases[] = {
        {"C0FFEE000012", "C0FFEE000013"},
        {"c0ffee0000ff", "C0FFEE000000"},
        {"0000000000FE", "0000000000FF"},
        {"C0FFEE00001", ""},
        {"C0FFEE00001G", ""},
    };
    for (const auto& [pchAddress, pchUpdateAddress] : k_cases) {
        EXPECT_EQ(CFirmwareUpdateRecords::GetUpdateModeAddress(pchAddress), pchUpdateAddress);
        // And back, to the address that the station runs its firmware under.
        if (*pchUpdateAddress) {
            EXPECT_EQ(CFirmwareUpdateRecords::GetApplicationModeAddress(pchUpdateAddress),
                      QString(pchAddress).toUpper());
        }
    }
    EXPECT_EQ(CFirmwareUpdateRecords::GetApplicationModeAddress("C0FFEE00001G"), "");
}

TEST_F(FirmwareUpdateRecords, StationsThatCannotHaveARecordAreCountedInMemory) {
    for (int nAttempt = 1; nAttempt <= 3; ++nAttempt)
        EXPECT_EQ(m_records.RecordAttempt("LHB-1A2B3C4D", "C0FFEE000012", 0x900000F), nAttempt);
    EXPECT_EQ(m_records.RecordAttempt("FSX-1A2B3C4D", "not an address", 0x900000F), 1);
    EXPECT_TRUE(QSettings().childGroups().isEmpty());
    EXPECT_FALSE(m_records.IsRecoveryPromptPending());
    m_records.ResetAttempts("C0FFEE000012");
    EXPECT_EQ(m_records.RecordAttempt("LHB-1A2B3C4D", "C0FFEE000012", 0x900000F), 2);
    m_records.Remove("C0FFEE000012");
    EXPECT_EQ(m_records.RecordAttempt("LHB-1A2B3C4D", "C0FFEE000012", 0x900000F), 1);
}

TEST_F(FirmwareUpdateRecords, ARecordGoesByEitherAddressOrByItsSerial) {
    const std::pair<const char*, bool> k_cases[] = {{"C0FFEE000012", true},
                                                    {"c0ffee000013", true},
                                                    {"FSX-1A2B3C4D", true},
                                                    {"C0FFEE000099", false},
                                                    {"FSX-99999999", false}};
    for (const auto& [pchKey, bRemoves] : k_cases) {
        m_records.RecordAttempt("FSX-1A2B3C4D", "C0FFEE000012", 0x900000F);
        m_records.Remove(pchKey);
        EXPECT_NE(m_records.Find("FSX-1A2B3C4D", nullptr), bRemoves) << pchKey;
        m_records.Remove("FSX-1A2B3C4D");
    }
}

TEST_F(FirmwareUpdateRecords, ThePromptIsPendingUntilEveryRecordIsCleared) {
    m_records.RecordAttempt("FSX-1A2B3C4D", "C0FFEE000012", 0x900000F);
    m_records.RecordAttempt("FSX-0A0B0C0D", "C0FFEE000022", 0x900000E);
    m_records.SetPromptForRecovery(false);
    EXPECT_FALSE(m_records.IsRecoveryPromptPending());
    // Another attempt asks again.
    m_records.RecordAttempt("FSX-0A0B0C0D", "C0FFEE000022", 0x900000E);
    EXPECT_TRUE(m_records.IsRecoveryPromptPending());
    // A record without the key counts as asking.
    m_records.SetPromptForRecovery(false);
    QSettings().remove(QStringLiteral("BaseStationUpdate/FSX-1A2B3C4D/PromptForRecovery"));
    EXPECT_TRUE(m_records.IsRecoveryPromptPending());
}

TEST_F(FirmwareUpdateRecords, AttemptsCountedFromTwoThreadsAtOnceAreAllKept) {
    // The worker counts attempts while the GUI thread looks the same record up and resets it.
    constexpr int k_nAttemptsEach = 100;
    m_records.RecordAttempt("FSX-1A2B3C4D", "C0FFEE000012", 0x900000F);
    std::vector<std::thread> threads;
    for (int nThread = 0; nThread < 2; ++nThread) {
        threads.emplace_back([&] {
            for (int n = 0; n < k_nAttemptsEach; ++n) {
                m_records.RecordAttempt("FSX-1A2B3C4D", "C0FFEE000012", 0x900000F);
                m_records.Find("C0FFEE000013", nullptr);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    BaseStationUpdateRecord_t record;
    ASSERT_TRUE(m_records.Find("FSX-1A2B3C4D", &record));
    EXPECT_EQ(record.nAttempts, 1 + 2 * k_nAttemptsEach);
}

} // namespace
