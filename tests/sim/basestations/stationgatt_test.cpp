// A simulated station's attributes as the link program reaches them: what each generation
// offers, what a write changes, and pairing with the station's nonce.

#include "basestations/simulator/attributes/stationgatt.h"

#include "basestations/protocol/stationprotocol.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

namespace {

using namespace basestations;

class StationAttributes : public ::testing::Test {
protected:
    StationAttributes() : m_gatt(State()) {}

    StationState_t State() {
        return {m_configuration, m_nPowerState, m_nChannel, m_nIdentifyCount, m_ulFirmwareVersion};
    }

    Json::Value Ask(const std::string& sCommand, const std::string& sArguments,
                    uint64_t ulConnection = 1, bool bLockedOut = false) {
        return m_gatt.Handle({sCommand, sArguments, ulConnection, true}, bLockedOut, false);
    }
    std::string Lines(const Json::Value& answer) {
        return Json_ToCompactString(JsonGetArray(answer, "lines"));
    }
    static std::string Hex4(uint16_t unHandle) {
        char achText[8];
        std::snprintf(achText, sizeof(achText), "%4.4X", unHandle);
        return achText;
    }

    StationConfiguration_t m_configuration{.sName = "FSX-1A2B3C4D",
                                           .sAddress = "C0FFEE000012",
                                           .nGeneration = 2,
                                           .ulHardwareId = 0x900000F,
                                           .ulFirmwareVersion = 3005,
                                           .ulRadioVersion = 258};
    int32_t m_nPowerState = 1;
    int32_t m_nChannel = 5;
    int32_t m_nIdentifyCount = 0;
    uint64_t m_ulFirmwareVersion = 3005;
    CStationGatt m_gatt;
};

TEST_F(StationAttributes, ServicesCharacteristicsAndValuesAreListed) {
    EXPECT_EQ(
        Lines(Ask("SERVICES", "")),
        R"(["UUID16:180A HANDLE:0001-000B","UUID128:000015231212EFDE1523785FEABCD124 HANDLE:000C-0012"])");
    EXPECT_EQ(Lines(Ask("SERVICES", "-U16 180A")), R"(["UUID16:180A HANDLE:0001-000B"])");
    EXPECT_EQ(Lines(Ask("SERVICES", "-U16 FE59")), "[]");
    const Json::Value characteristics = Ask("CHARS", "-S 000C -E 0012");
    EXPECT_EQ(
        Lines(characteristics),
        R"(["UUID128:000015241212EFDE1523785FEABCD124 HANDLE:000E PROPERTIES:0E","UUID128:000015251212EFDE1523785FEABCD124 HANDLE:0010 PROPERTIES:0E","UUID128:000084211212EFDE1523785FEABCD124 HANDLE:0012 PROPERTIES:0C"])");
    const uint16_t unRevision = m_gatt.Database().FindValueHandle(GattUuid_t::Short(0x2A26));
    const auto revision =
        HexToBytes(JsonAsString(JsonGetArray(Ask("READ", "-H " + Hex4(unRevision)), "lines")[0]));
    ASSERT_TRUE(revision.has_value());
    EXPECT_EQ(std::string(revision->begin(), revision->end()), "R: 1.2.0, M: 1.5.0, B: 1.0.0");

    struct Case_t {
        const char* pchCommand;
        const char* pchArguments;
        int nReturn;
    };
    const Case_t refusals[] = {
        {"READ", "-H 0012", GattStatus_ReadNotPermitted}, // identify is write-only
        {"READ", "-H 0099", GattStatus_InvalidHandle},
        {"WRITE_W_RESP", "-H 0003 01", GattStatus_WriteNotPermitted}, // model number
        {"WRITE_W_RESP", "-H 000E 0102", GattStatus_InvalidAttributeLength},
        {"WRITE_W_RESP", "-H 000E 1", GattStatus_InvalidPdu},
        {"CHARS", "-S 0012 -E 000C", GattStatus_InvalidHandle},
        {"NOTIFY", "", GattStatus_RequestNotSupported},
    };
    for (const Case_t& refusal : refusals)
        EXPECT_EQ(JsonGetInt32(Ask(refusal.pchCommand, refusal.pchArguments), "ret"),
                  refusal.nReturn)
            << refusal.pchCommand << " " << refusal.pchArguments;
}

TEST_F(StationAttributes, WritesChangeTheStationAndAreRecorded) {
    EXPECT_EQ(JsonGetInt32(Ask("WRITE_WO_RESP", "-H 000E 07"), "ret"), GattStatus_Success);
    EXPECT_EQ(JsonGetInt32(Ask("WRITE_WO_RESP", "-H 000E 11"), "ret"),
              GattStatus_WriteNotPermitted);
    EXPECT_EQ(JsonGetInt32(Ask("WRITE_WO_RESP", "-H 0010 02"), "ret"), GattStatus_Success);
    EXPECT_EQ(JsonGetInt32(Ask("WRITE_WO_RESP", "-H 0012 01"), "ret"), GattStatus_Success);
    EXPECT_EQ(m_nChannel, 7);
    EXPECT_EQ(m_nPowerState, 2);
    EXPECT_EQ(m_nIdentifyCount, 1);
    EXPECT_EQ(Json_ToCompactString(m_gatt.WritesToJson()),
              R"(["channel 07","power_state 02","identify 01"])");
    EXPECT_EQ(Lines(Ask("READ", "-H 000E")), R"(["07"])");

    m_ulFirmwareVersion = 3004;
    EXPECT_EQ(JsonGetInt32(Ask("WRITE_WO_RESP", "-H 0010 02"), "ret"), GattStatus_WriteNotPermitted)
        << "firmware before 1.5.0 has no standby";
}

TEST_F(StationAttributes, PairingNeedsTheNonceAndLocksOutAfterRepeatedTries) {
    // A service that only a paired connection may use, as the station's update entry is.
    CGattDatabase& database = m_gatt.Database();
    database.AddService(GattUuid_t::Short(0xFE59));
    const uint16_t unGuarded =
        database.AddCharacteristic({.sName = "guarded",
                                    .uuid = GattUuid_t::Short(0x1234),
                                    .write =
                                        [](std::span<const uint8_t> value, CGattContext& context) {
                                            context.Notify(0x0015, value);
                                            return GattStatus_Success;
                                        },
                                    .bNeedsPairing = true,
                                    .bIndicates = true});
    ASSERT_EQ(unGuarded, 0x0015);
    EXPECT_EQ(Lines(Ask("DESCS", "-S 0013 -E 0016")), R"(["UUID16:2902 HANDLE:0016"])");

    char achNonce[16];
    std::snprintf(achNonce, sizeof(achNonce), "-NONCE %6.6d", GetStationNonce(m_configuration));
    const std::string sWrong = "-NONCE 000000";
    EXPECT_EQ(JsonGetInt32(Ask("WRITE_W_RESP", "-H 0015 01"), "ret"),
              GattStatus_InsufficientAuthentication);
    EXPECT_EQ(JsonGetString(Ask("PAIR", sWrong), "status"), k_pchStatusNonceRejected);
    EXPECT_EQ(JsonGetString(Ask("PAIR", achNonce), "status"), k_pchStatusOk);
    EXPECT_EQ(JsonGetInt32(Ask("WRITE_W_RESP", "-H 0016 0200"), "ret"), GattStatus_Success);
    const Json::Value written = Ask("WRITE_W_RESP", "-H 0015 01");
    EXPECT_EQ(JsonGetInt32(written, "ret"), GattStatus_Success);
    EXPECT_EQ(Json_ToCompactString(JsonGetArray(written, "notifications")),
              R"(["HANDLE:0015 01"])");

    EXPECT_EQ(JsonGetInt32(Ask("WRITE_W_RESP", "-H 0015 01", 2), "ret"),
              GattStatus_InsufficientAuthentication)
        << "a new connection has not paired";
    EXPECT_EQ(JsonGetString(Ask("PAIR", "-NONCE ", 2), "status"), k_pchStatusInvalid);
    for (int nTry = 0; nTry < CPairing::k_nTriesBeforeLockout; ++nTry)
        EXPECT_EQ(JsonGetString(Ask("PAIR", sWrong, 2), "status"), k_pchStatusNonceRejected);
    EXPECT_EQ(JsonGetString(Ask("PAIR", achNonce, 2), "status"), k_pchStatusPairingLockout)
        << "locked out, the right nonce too";
    m_gatt.Pairing().Unlock();
    EXPECT_EQ(JsonGetString(Ask("PAIR", achNonce, 2), "status"), k_pchStatusOk);
    EXPECT_EQ(JsonGetString(Ask("PAIR", achNonce, 2, true), "status"), k_pchStatusPairingLockout)
        << "the simulator's lockout fault";
}

TEST_F(StationAttributes, OldRadioFirmwareTellsItsStateOnlyOnceWritten) {
    m_configuration.ulRadioVersion = 257; // R: 1.1.0
    CStationGatt reticent(State());
    const auto read = [&](const char* pchHandle, uint64_t ulConnection) {
        return JsonGetInt32(reticent.Handle({"READ", pchHandle, ulConnection, true}, false, false),
                            "ret");
    };
    EXPECT_EQ(read("-H 0010", 1), GattStatus_ReadNotPermitted);
    EXPECT_EQ(read("-H 000E", 1), GattStatus_ReadNotPermitted);
    reticent.Handle({"WRITE_WO_RESP", "-H 0010 01", 1, true}, false, false);
    reticent.Handle({"WRITE_WO_RESP", "-H 000E FF", 1, true}, false, false);
    EXPECT_EQ(read("-H 0010", 1), GattStatus_Success);
    EXPECT_EQ(read("-H 000E", 1), GattStatus_Success);
    EXPECT_EQ(m_nChannel, 5) << "the channel query changes nothing";
    EXPECT_EQ(read("-H 0010", 2), GattStatus_ReadNotPermitted) << "a new connection";
}

TEST(StationNonces, NoncesFitSixDecimalDigits) {
    for (const char* pchAddress :
         {"C0FFEE000012", "C0FFEE0000FF", "000000000000", "FFFFFFFFFFFF"}) {
        const int32_t nNonce = GetStationNonce({.sAddress = pchAddress});
        EXPECT_GE(nNonce, 1) << pchAddress;
        EXPECT_LE(nNonce, 999999) << pchAddress;
    }
}

} // namespace
