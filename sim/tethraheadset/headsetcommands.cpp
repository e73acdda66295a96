/*
 * Runs the text commands that steer the simulated headset and report on it. A line is split at
 * white space, its first word picks a branch, and the reply is a string that starts with "ok" or
 * "error", followed by a value or compact JSON where the command reads something. Arguments are
 * parsed into locals first and applied afterwards, so a line refused for its arguments leaves the
 * headset as it was. Tracking commands edit the state that later tracking records are made from,
 * while commands that build a record themselves pass it to SendRecord at once.
 */
#include "tethraheadset/headsetcommands.h"

#include "tethraheadset/ctethraheadset.h"
#include "tethraheadset/headsetstatics.h"

#include "tethra/driver_tethra/devices/trldevicewire.h"
#include "tethra/driver_tethra/link/trlvideorecords.h"
#include "tethra/driver_tethra/session/trldashboardevent.h"

#include "vrcore/json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <vector>

namespace {

using namespace tethraheadset;
using Words = std::vector<std::string>;

// Runs of white space count as one separator, so a blank line gives an empty list and no word is
// ever empty.
Words Split(std::string_view svLine) {
    std::istringstream stream{std::string(svLine)};
    Words words;
    for (std::string sWord; stream >> sWord;)
        words.push_back(sWord);
    return words;
}

/// Decimal, or hexadecimal with 0x.
template <typename T>
bool Parse(const std::string& sText, T& value) {
    // from_chars takes no 0x prefix in base 16, so the two characters are skipped by hand.
    const bool bHex = sText.starts_with("0x");
    const char* pBegin = sText.data() + (bHex ? 2 : 0);
    const char* pEnd = sText.data() + sText.size();
    if constexpr (std::is_floating_point_v<T>) {
        const auto result = std::from_chars(pBegin, pEnd, value);
        return result.ec == std::errc() && result.ptr == pEnd;
    } else {
        // The whole word must be used up: "12ms" fails at the "m". A number beyond the type's
        // range fails too, so 300 is refused for a uint8_t, and so is a minus sign for an unsigned
        // type.
        const auto result = std::from_chars(pBegin, pEnd, value, bHex ? 16 : 10);
        return result.ec == std::errc() && result.ptr == pEnd;
    }
}

/// The rest of the line after the first n words.
std::string Rest(std::string_view svLine, size_t unWords) {
    // Works on the raw line instead of the split words to keep the spaces inside the text: with
    // one word skipped, "picture my file.png" gives "my file.png". Each turn steps over the spaces
    // before a word and then over the word. A line that ends within the skipped words gives an
    // empty string.
    size_t unAt = 0;
    for (size_t unWord = 0; unWord < unWords; ++unWord) {
        unAt = svLine.find_first_not_of(' ', unAt);
        unAt = svLine.find(' ', unAt);
        if (unAt == std::string_view::npos)
            return {};
    }
    unAt = svLine.find_first_not_of(' ', unAt);
    return unAt == std::string_view::npos ? std::string() : std::string(svLine.substr(unAt));
}

// The result indexes the poses of the tracking fields; -1 marks an unknown name and must be
// refused before it is used as an index.
int DeviceSlot(const std::string& sName) {
    return sName == "head" ? 0 : sName == "left" ? 1 : sName == "right" ? 2 : -1;
}

// Two digits per byte, high half first, so the byte 63 becomes "3f" and the text keeps the order
// of the bytes.
std::string Hex(const std::vector<std::byte>& bytes) {
    static constexpr char k_rgDigits[] = "0123456789abcdef";
    std::string sText;
    for (std::byte byte : bytes) {
        sText += k_rgDigits[static_cast<int>(byte) >> 4];
        sText += k_rgDigits[static_cast<int>(byte) & 15];
    }
    return sText;
}

} // namespace

std::string CHeadsetCommands::Run(std::string_view svLine) {
    const Words words = Split(svLine);
    if (words.empty())
        return "error empty";
    const std::string& sCommand = words[0];
    // A missing word counts as a failed parse, because the index is checked before the word is
    // read. Callers can therefore ask for an argument without testing the number of words.
    const auto Number = [&](size_t unIndex, auto& value) {
        return unIndex < words.size() && Parse(words[unIndex], value);
    };

    if (sCommand == "statics") {
        m_headset.SendStatics();
        return "ok";
    }
    if (sCommand == "controllers") { // controllers FAMILY: what the next descriptions say
        // The family is set in a copy, and the headset gets the copy only when the name was
        // accepted. The new model is not sent from here; it shows in descriptions made later.
        HeadsetModel_t model = m_headset.Model();
        if (words.size() != 2 || !SetControllerFamily(model, words[1]))
            return "error controllers touch|veyra";
        m_headset.SetModel(std::move(model));
        return "ok";
    }
    if (sCommand == "session") { // session ID
        uint64_t ulId = 0;
        if (!Number(1, ulId))
            return "error session ID";
        m_headset.SetClientSessionId(ulId);
        return "ok";
    }
    if (sCommand == "rate") { // rate HZ
        double flHz = 0;
        if (!Number(1, flHz))
            return "error rate HZ";
        m_headset.SetTrackingRate(flHz);
        return "ok";
    }
    if (sCommand == "track") { // track [same]: one record, on its way at once
        // Without "same" the frame id moves on; with it the record repeats the id. Another word in
        // that place is ignored.
        m_headset.RequestTracking(words.size() > 1 && words[1] == "same");
        return "ok";
    }
    if (sCommand == "pose") { // pose DEVICE x y z [qw qx qy qz [state]]
        const int nSlot = words.size() > 1 ? DeviceSlot(words[1]) : -1;
        // The defaults are the origin and a quaternion with its real part first, so a pose given
        // by position alone is unrotated.
        std::array<float, 7> values{0, 0, 0, 1, 0, 0, 0};
        int nState = TRLPoseState_Valid;
        // Words 0 and 1 are the command and the device, so value n stands in word n + 2: x in word
        // 2, qw in word 5, qz in word 8, and the state after them in word 9.
        for (size_t unValue = 0; unValue < 7 && unValue + 2 < words.size(); ++unValue)
            if (!Number(unValue + 2, values[unValue]))
                return "error pose number";
        if (words.size() > 9 && !Number(9, nState))
            return "error pose state";
        // Five words are the least: command, device and three coordinates. "pose left 1 2" has
        // four and is refused. This also stops slot -1 before it reaches the array below.
        if (nSlot < 0 || words.size() < 5)
            return "error pose DEVICE x y z [qw qx qy qz [state]]";
        // The change runs under the headset's state mutex, so a tracking record never carries half
        // of the old pose and half of the new one.
        m_headset.ChangeTracking([&](TrackingRecordFields_t& fields) {
            TRLPoseRecord_t& pose = fields.poses[nSlot];
            pose.position = {values[0], values[1], values[2]};
            pose.orientation = {values[3], values[4], values[5], values[6]};
            // Velocities left from an earlier pose would contradict a device that is now placed by
            // hand, so both are cleared.
            pose.velocity = {};
            pose.angularVelocity = {};
            SetPoseState(pose, static_cast<uint8_t>(nState));
        });
        return "ok";
    }
    if (sCommand == "input") { // input HAND CLICKMASK TOUCHMASK [AXIS...]
        int nHand = -1;
        uint64_t ulClick = 0, ulTouch = 0;
        // The hand is checked here because it indexes the hands array further down. The masks are
        // 64 bits wide and can be given in hexadecimal, as in "input 0 0x3 0x1".
        if (!Number(1, nHand) || nHand < 0 || nHand > 1 || !Number(2, ulClick) ||
            !Number(3, ulTouch))
            return "error input HAND CLICK TOUCH [AXIS...]";
        // Axes that the line leaves out become 0 and do not keep their former value, so one
        // command describes the hand's complete input.
        std::array<int8_t, 11> axes{};
        for (size_t unAxis = 0; unAxis < axes.size() && unAxis + 4 < words.size(); ++unAxis) {
            int nAxis = 0;
            // The range is symmetric: -127 to 127 pass, while -128 is refused although it would
            // fit the 8-bit field.
            if (!Number(unAxis + 4, nAxis) || nAxis < -127 || nAxis > 127)
                return "error axis";
            axes[unAxis] = static_cast<int8_t>(nAxis);
        }
        m_headset.ChangeTracking([&](TrackingRecordFields_t& fields) {
            fields.hands[nHand].ulClickMask = ulClick;
            fields.hands[nHand].ulTouchMask = ulTouch;
            fields.hands[nHand].axes = axes;
        });
        return "ok";
    }
    // Single fields of the tracking record: field NAME VALUE.
    static const std::map<std::string, std::function<void(TrackingRecordFields_t&, uint64_t)>>
        k_fields = {
            {"version", [](auto& f, uint64_t v) { f.unVersion = static_cast<uint8_t>(v); }},
            {"repeat", [](auto& f, uint64_t v) { f.unRepeat = static_cast<uint8_t>(v); }},
            {"frameid", [](auto& f, uint64_t v) { f.unFrameId = static_cast<uint32_t>(v); }},
            {"reset", [](auto& f, uint64_t v) { f.usResetCounter = static_cast<uint16_t>(v); }},
            {"feature", [](auto& f, uint64_t v) { f.unFeatureLevel = static_cast<uint32_t>(v); }},
            {"buttons", [](auto& f, uint64_t v) { f.unHeadsetButtons = static_cast<uint8_t>(v); }},
            {"fec", [](auto& f, uint64_t v) { f.unWantedFEC = static_cast<uint8_t>(v); }},
            {"kind0", [](auto& f, uint64_t v) { f.hands[0].unWantedKind = v != 0; }},
            {"kind1", [](auto& f, uint64_t v) { f.hands[1].unWantedKind = v != 0; }},
        };
    if (sCommand == "field") {
        uint64_t ulValue = 0;
        // The table is searched only when a name was given; a missing name and an unknown one both
        // end at k_fields.end() and share the error below. The value is read as 64 bits, and the
        // entry's cast keeps the low bits that fit its field: "field version 257" stores 1. For
        // kind0 and kind1 every value but 0 counts as 1.
        const auto found = words.size() > 1 ? k_fields.find(words[1]) : k_fields.end();
        if (found == k_fields.end() || !Number(2, ulValue))
            return "error field NAME VALUE";
        m_headset.ChangeTracking(
            [&](TrackingRecordFields_t& fields) { found->second(fields, ulValue); });
        return "ok";
    }
    if (sCommand == "clock") { // clock OFFSET: the headset's clock ahead of the PC's
        // The offset is unsigned and wraps, so a clock behind the PC's is given as the complement:
        // 0xfffffc18 is 2^32 - 1000, which puts the headset 1000 microseconds behind.
        uint32_t unOffset = 0;
        if (!Number(1, unOffset))
            return "error clock OFFSET";
        m_headset.SetClockOffset(unOffset);
        return "ok";
    }
    if (sCommand == "frametime") { // frametime MICROSECONDS
        // A period, not a rate: for 72 Hz it is 1000000 / 72, about 13889.
        uint32_t unPeriod = 0;
        if (!Number(1, unPeriod))
            return "error frametime MICROSECONDS";
        m_headset.SetFramePeriod(unPeriod);
        return "ok";
    }
    if (sCommand == "silence") { // silence on|off
        // Every word but "on", and also no word, ends the silence.
        m_headset.SetSilent(words.size() > 1 && words[1] == "on");
        return "ok";
    }
    if (sCommand == "acks" || sCommand == "accept") { // acks|accept on|off
        if (words.size() < 2 || (words[1] != "on" && words[1] != "off"))
            return "error " + sCommand + " on|off";
        // The two switches act at different places. "acks off" tells the video object to stop
        // acknowledging, while "accept off" makes the headset report no frame render, so video
        // records are dropped before that object sees them.
        const bool bOn = words[1] == "on";
        if (sCommand == "acks")
            m_headset.Video().SetAcknowledging(bOn);
        else
            m_headset.SetAcceptingVideo(bOn);
        return "ok";
    }
    if (sCommand == "video") { // what the decoder did, as JSON
        // The counters are a copy taken once, so the JSON is built without holding up the decoder.
        // The picture is fetched separately below and may be newer than these numbers.
        const CHeadsetVideo::Counts_t counts = m_headset.Video().GetCounts();
        Json::Value json;
        json["submitted"] = counts.unFramesSubmitted;
        json["decoded"] = counts.unPicturesDecoded;
        json["errors"] = counts.unDecodeErrors;
        json["resets"] = counts.unResets;
        json["beforekey"] = counts.unFramesBeforeKey;
        json["acks"] = counts.unAcknowledgements;
        json["last"] = counts.nLastFrame;
        json["keys"] = counts.unKeyFrames;
        json["lastkey"] = counts.nLastKeyFrame;
        json["keyat"] = counts.unDecodedAtLastKey;
        json["outoforder"] = counts.unOutOfOrder;
        // The keys from here on are present only once there is a picture, and those from the frame
        // description only when the picture carries one.
        if (const auto picture = m_headset.Video().LastPicture()) {
            json["width"] = picture->nWidth;
            json["height"] = picture->nHeight;
            json["bits"] = picture->nBitDepth;
            // The samples at the picture's centre: Y, Cb, Cr.
            const size_t unLuma = size_t(picture->nHeight / 2) * size_t(picture->nWidth) +
                                  size_t(picture->nWidth / 2);
            // The chroma planes have their own size, so their centre has its own index. For 1920 x
            // 1080 luma with 960 x 540 chroma, luma is read at 540 * 1920 + 960 = 1037760 and
            // chroma at 270 * 960 + 480 = 259680. Rows follow each other without padding, so the
            // width is also the row step.
            const size_t unChroma =
                size_t(picture->nChromaHeight / 2) * size_t(picture->nChromaWidth) +
                size_t(picture->nChromaWidth / 2);
            for (const uint16_t usSample :
                 {picture->y[unLuma], picture->cb[unChroma], picture->cr[unChroma]})
                json["centre"].append(usSample);
            if (const auto& description = picture->description) {
                json["index"] = description->unFrameIndex;
                // Per eye the foveation window's corner and the eye's region, in pixels.
                for (const TRLFrameDescription_t::EyeWindow_t& eye : description->eyeWindows) {
                    Json::Value window;
                    for (const int16_t sValue :
                         {eye.sWindowX, eye.sWindowY, eye.sRegionWidth, eye.sRegionHeight})
                        window.append(sValue);
                    json["windows"].append(window);
                }
                json["encodewidth"] = description->usEncodeWidth;
                // The primary layer's projections, each row after row.
                for (const auto& projection : description->eyeProjection) {
                    Json::Value matrix;
                    for (const auto& row : projection)
                        for (const float flValue : row)
                            matrix.append(flValue);
                    json["projections"].append(matrix);
                }
            }
        }
        return "ok " + Json_ToCompactString(json);
    }
    if (sCommand == "frames") { // the frames assembled lately: number, index, size, CRC-32
        // Created as an array so that the reply is an empty list, not null, when no frame has been
        // assembled.
        Json::Value json(Json::arrayValue);
        for (const CHeadsetVideo::Assembled_t& frame : m_headset.Video().AssembledFrames()) {
            Json::Value entry;
            entry["frame"] = frame.usFrame;
            entry["index"] = Json::Int64(frame.nFrameIndex);
            entry["size"] = frame.unSize;
            entry["crc"] = frame.unCrc32;
            json.append(entry);
        }
        return "ok " + Json_ToCompactString(json);
    }
    if (sCommand == "statistic") { // statistic NAME: the headset's own or the PC's, as received
        if (words.size() != 2)
            return "error statistic NAME";
        // NaN stands for "no such statistic", since 0 and negative numbers can be real values. It
        // is tested with isnan below because NaN compares unequal even to itself.
        const double flValue =
            m_headset.GetSessionValue(words[1], std::numeric_limits<double>::quiet_NaN());
        return std::isnan(flValue) ? "error none" : "ok " + std::to_string(flValue);
    }
    if (sCommand == "audio") { // what the headset's sound received and played, as JSON
        const CHeadsetAudio::Counts_t counts = m_headset.Audio().GetCounts();
        Json::Value json;
        // JSON object keys are text, so each record kind is written as a decimal string. "records"
        // and "formats" are left out while nothing has arrived.
        for (const auto& [nKind, unCount] : counts.records)
            json["records"][std::to_string(nKind)] = unCount;
        for (const uint16_t usFormat : counts.formats)
            json["formats"].append(usFormat);
        json["parity"] = counts.unParityRecords;
        json["full"] = counts.unFullRecords;
        json["dropped"] = counts.unDroppedByChoice;
        json["sent"] = counts.unSent;
        json["lost"] = Json::UInt64(counts.ulLost);
        json["reconstructed"] = Json::UInt64(counts.ulReconstructed);
        json["frames"] = Json::UInt64(counts.ulFramesPlayed);
        json["restarts"] = counts.unRestarts;
        json["rate"] = counts.nPlaybackRate;
        json["channels"] = counts.nChannels;
        json["peak"] = counts.nPeak;
        json["frequency"] = counts.flFrequency;
        // Stays out of the reply until a jitter block has been taken over, which lets a reader
        // tell "never received" from settings that are all 0.
        if (counts.jitter)
            for (const int32_t nSetting : *counts.jitter)
                json["jitter"].append(nSetting);
        return "ok " + Json_ToCompactString(json);
    }
    if (sCommand == "audiomode") { // audiomode WORD: how the PC is to protect its records
        uint32_t unMode = 0;
        if (!Number(1, unMode))
            return "error audiomode WORD";
        m_headset.Audio().SetMode(unMode);
        return "ok";
    }
    if (sCommand == "audiodrop") { // audiodrop POSITION: each arriving record there (0, 1, -1)
        int nPosition = 0;
        // Only the two data positions of a group can be chosen; the parity record at position 2
        // cannot be dropped with this command.
        if (!Number(1, nPosition) || nPosition < -1 || nPosition > 1)
            return "error audiodrop 0|1|-1";
        m_headset.Audio().SetDropPosition(nPosition);
        return "ok";
    }
    if (sCommand == "levels") { // levels [LEVEL STEPS]: the headset's own volumes, or sets both
        // The bare command reads, and with arguments it writes. A single argument fails below
        // because the step count is missing.
        if (words.size() == 1) {
            const CTethraHeadset::Levels_t levels = m_headset.Levels();
            const AudioLevelRecord& record = levels.record;
            Json::Value json;
            json["playback"]["muted"] = record.unPlaybackMuted != 0;
            json["playback"]["level"] = record.unPlaybackLevel;
            json["playback"]["steps"] = record.unPlaybackSteps;
            json["recording"]["muted"] = record.unRecordingMuted != 0;
            json["recording"]["level"] = record.unRecordingLevel;
            json["recording"]["steps"] = record.unRecordingSteps;
            json["applied"] = levels.nApplied;
            json["refused"] = levels.nRefused;
            return "ok " + Json_ToCompactString(json);
        }
        uint8_t unLevel = 0, unSteps = 0;
        // Levels count from 0, so with 16 steps 0 to 15 are valid and 16 is refused. A step count
        // of 0 is refused by the same comparison, as no level is below it.
        if (!Number(1, unLevel) || !Number(2, unSteps) || unLevel >= unSteps)
            return "error levels [LEVEL STEPS]";
        m_headset.SetLevels(unLevel, unSteps);
        return "ok";
    }
    if (sCommand == "mic") { // mic HZ AMPLITUDE RATE | mic off: the microphone's tone
        if (words.size() > 1 && words[1] == "off") {
            m_headset.Audio().StopMicrophone();
            return "ok";
        }
        double flHz = 0;
        int16_t nAmplitude = 0;
        uint32_t unRate = 0;
        // The limits also keep the microphone's pass a sensible size: its rate is divided by 100,
        // so 8000 gives 80 samples and 192000 gives 1920. The amplitude has to fit 16 bits, or its
        // parse fails.
        if (!Number(1, flHz) || !Number(2, nAmplitude) || !Number(3, unRate) || unRate < 8000 ||
            unRate > 192000)
            return "error mic HZ AMPLITUDE RATE|off";
        m_headset.Audio().StartMicrophone(flHz, nAmplitude, unRate);
        return "ok";
    }
    if (sCommand == "picture") { // picture FILE: the last decoded picture as a PNG
        if (words.size() < 2)
            return "error picture FILE";
        // The file name is the rest of the line, so it may contain spaces.
        return m_headset.Video().SavePicture(Rest(svLine, 1)) ? "ok" : "error no picture";
    }
    if (sCommand == "set" || sCommand == "event" || sCommand == "force") { // set ID TEXT
        ValueTransportID unId = 0;
        if (!Number(1, unId))
            return "error set ID TEXT";
        // The value is the text after the ID with its inner spaces, and its length leaves out a
        // terminating zero. With no text the value has length 0.
        const std::string sText = Rest(svLine, 2);
        auto& values = m_headset.Values();
        // "event" goes through SetVariable, the same call the dashboard event uses to have an
        // equal value count again. "set" and "force" share SetVariableEx and differ in its last
        // flag alone. Any result but 0 is reported as "ok unchanged", not as an error.
        const int nResult =
            sCommand == "event"
                ? values.SetVariable(unId, sText.data(), sText.size())
                : values.SetVariableEx(unId, sText.data(), sText.size(), sCommand == "force");
        return nResult == 0 ? "ok" : "ok unchanged";
    }
    if (sCommand == "setbytes") { // setbytes ID COUNT: COUNT bytes 0, 1, 2 ... (wrapping)
        ValueTransportID unId = 0;
        size_t unCount = 0;
        if (!Number(1, unId) || !Number(2, unCount))
            return "error setbytes ID COUNT";
        std::vector<std::byte> bytes(unCount);
        // Byte n is n * 7 + ID, cut to 8 bits. For ID 35 the bytes begin 35, 42, 49, and byte 32
        // is 259 - 256 = 3. Since the ID is part of the pattern, values of different IDs can be
        // told apart.
        for (size_t unByte = 0; unByte < unCount; ++unByte)
            bytes[unByte] = static_cast<std::byte>(unByte * 7 + unId);
        const int nResult =
            m_headset.Values().SetVariableEx(unId, bytes.data(), bytes.size(), false);
        return nResult == 0 ? "ok" : "ok unchanged";
    }
    if (sCommand == "dashboard") { // dashboard KIND PATH [X Y Z]: a dashboard event
        TRLDashboardEventRecord_t event{};
        if (!Number(1, event.unEventType) || !Number(2, event.unDevice))
            return "error dashboard KIND PATH [X Y Z]";
        // A transform is a place for the dashboard, with the identity's rotation.
        if (words.size() > 3) {
            event.bTransformPresent = 1;
            // Three rows of four numbers, with the place in the fourth column. The loop below
            // therefore writes x, y and z to the indexes 3, 7 and 11 and leaves the rotation
            // alone. Once X is given, Y and Z are required.
            event.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
            for (size_t unAxis = 0; unAxis < 3; ++unAxis)
                if (!Number(3 + unAxis, event.transform[unAxis * 4 + 3]))
                    return "error dashboard KIND PATH [X Y Z]";
        }
        // An event: the same open request twice opens the dashboard twice.
        m_headset.Values().SetVariable(VTE_DASHBOARD_EVENT, &event, sizeof(event));
        return "ok";
    }
    if (sCommand == "get") { // get ID: the value received, in hex
        ValueTransportID unId = 0;
        if (!Number(1, unId))
            return "error get ID";
        // The buffer has the greatest length a value can have and is cut to the received length
        // afterwards. A negative length means that there is no value, while a length of 0 is a
        // valid empty value and gives "ok " with nothing behind it.
        std::vector<std::byte> bytes(CVariableTransport::k_unMaxValueLength);
        const int32_t nLength = m_headset.Values().GetVariable(unId, bytes.data(), bytes.size());
        if (nLength < 0)
            return "error none";
        bytes.resize(static_cast<size_t>(nLength));
        return "ok " + Hex(bytes);
    }
    if (sCommand == "listen") {
        ValueTransportID unId = 0;
        if (!Number(1, unId))
            return "error listen ID";
        m_headset.Listen(unId);
        return "ok";
    }
    if (sCommand == "heard") {
        ValueTransportID unId = 0;
        if (!Number(1, unId))
            return "error heard ID";
        // Reads the count that "listen" started for this ID; calls from before that command are
        // not in it.
        return "ok " + std::to_string(m_headset.ListenerCalls(unId));
    }
    if (sCommand == "hands") { // hands HAND KIND: describes the hand's controller or tracker
        int nHand = 0, nKind = 0;
        if (!Number(1, nHand) || !Number(2, nKind) || nHand < 0 || nHand > 1)
            return "error hands HAND KIND";
        // Kind 1 sets the last argument to true, and every other number sets it to false. The
        // model is read now, so an earlier "controllers" command decides what is described.
        SetHandDescription(m_headset.Values(), nHand, m_headset.Model(), nKind == 1);
        return "ok";
    }
    if (sCommand == "eye") { // eye X Y Z [VERSION [FACESTATE]]
        float flX = 0, flY = 0, flZ = 0;
        // Given only a gaze, the record claims a tracked face in the first version that has one.
        // Both can be overridden to send other combinations, and they are checked only for being
        // numbers before they are cut to 8 bits.
        int nVersion = TRLEyeExpressionRecord_t::k_unFirstFaceVersion;
        int nFace = TRLEyeExpressionRecord_t::k_unFaceTracked;
        if (!Number(1, flX) || !Number(2, flY) || !Number(3, flZ))
            return "error eye X Y Z [VERSION [FACESTATE]]";
        if ((words.size() > 4 && !Number(4, nVersion)) || (words.size() > 5 && !Number(5, nFace)))
            return "error eye version or face state";
        TRLEyeExpressionRecord_t eye{};
        eye.gaze = {flX, flY, flZ};
        eye.unEyeValid = 1;
        eye.unVersion = static_cast<uint8_t>(nVersion);
        eye.unFaceState = static_cast<uint8_t>(nFace);
        // The record is a temporary that lives until the end of this statement, which covers the
        // whole call to SendRecord.
        return m_headset.SendRecord(*MakeDeviceRecord(HeadsetRecord_EyeExpression, eye))
                   ? "ok"
                   : "error not sent";
    }
    // hand HAND GESTUREFLAGS [BONEBYTE [TIPX TIPY TIPZ GRIPX GRIPY GRIPZ]]: skeleton present,
    // its bytes counting up from BONEBYTE (wrapping), else zero; unrotated tip and grip poses.
    if (sCommand == "hand") {
        int nHand = 0;
        uint16_t usGestures = 0;
        if (!Number(1, nHand) || !Number(2, usGestures))
            return "error hand HAND FLAGS [BONEBYTE [TIP GRIP]]";
        TRLHandRecord_t hand{};
        // Only the lowest bit of the hand is used, so 2 means hand 0 and 3 means hand 1. The
        // skeleton flag is set even when no bone byte is given, and the skeleton is then sent as
        // zeros.
        hand.unHandByte = static_cast<uint8_t>((nHand & 1) | TRLHandRecord_t::HandByte_HasSkeleton);
        hand.usGestures = usGestures;
        if (words.size() > 3) {
            int nByte = 0;
            if (!Number(3, nByte) || nByte < 0 || nByte > 255)
                return "error bone byte";
            // The cast wraps the count: starting at 254 the bytes are 254, 255, 0, 1. Different
            // start values let the receiver tell one skeleton from the next.
            for (std::byte& byte : hand.skeleton)
                byte = static_cast<std::byte>(nByte++);
        }
        std::array<float, 6> positions{};
        // Positions begin at word 4, so a bone byte has to come before them. Those left out stay
        // 0, and the first three belong to the tip, the last three to the grip.
        for (size_t unAxis = 0; unAxis < positions.size() && unAxis + 4 < words.size(); ++unAxis)
            if (!Number(unAxis + 4, positions[unAxis]))
                return "error position";
        hand.tipPosition = {positions[0], positions[1], positions[2]};
        hand.tipRotation = {1, 0, 0, 0};
        hand.gripPosition = {positions[3], positions[4], positions[5]};
        hand.gripRotation = {1, 0, 0, 0};
        return m_headset.SendRecord(*MakeDeviceRecord(HeadsetRecord_Hand, hand)) ? "ok"
                                                                                 : "error not sent";
    }
    if (sCommand == "record") { // record CLASS TYPE LENGTH: zero bytes, e.g. a record cut short
        int nClass = 0, nType = 0;
        uint16_t usLength = 0;
        // The length is checked before the record is made, because the payload is filled for
        // exactly that many bytes. Class and type may be any number and are cut to 8 bits below,
        // which permits combinations that the headset would not send by itself.
        if (!Number(1, nClass) || !Number(2, nType) || !Number(3, usLength) ||
            usLength > k_unTRLMaxRecordPayload)
            return "error record CLASS TYPE LENGTH";
        const TRLRecordPtr pRecord =
            TRLNewRecord(static_cast<uint8_t>(nClass), static_cast<uint8_t>(nType), 0, usLength);
        std::memset(pRecord->payload, 0, usLength);
        return m_headset.SendRecord(*pRecord) ? "ok" : "error not sent";
    }
    if (sCommand == "rexmit") { // rexmit FRAME ID...: a retransmit request, as the decoder's
        uint16_t usFrame = 0;
        // The tests run from left to right, so words.size() - 2 is formed only when there are at
        // least three words and cannot wrap.
        if (!Number(1, usFrame) || words.size() < 3 ||
            (words.size() - 2) * sizeof(uint16_t) > k_unTRLMaxRecordPayload)
            return "error rexmit FRAME ID...";
        std::vector<uint16_t> ids(words.size() - 2);
        for (size_t unId = 0; unId < ids.size(); ++unId)
            if (!Number(unId + 2, ids[unId]))
                return "error rexmit packet id";
        // Each packet id takes two bytes and the frame number travels in the header: "rexmit 7 3
        // 4" makes a record for frame 7 with a payload of 4 bytes.
        const auto usLength = static_cast<uint16_t>(ids.size() * sizeof(uint16_t));
        const TRLRecordPtr pRecord = TRLNewRecord(
            TRLRecordClass_FECControl, TRLFECControl_RetransmitRequest, usFrame, usLength);
        std::memcpy(pRecord->payload, ids.data(), usLength);
        return m_headset.SendRecord(*pRecord) ? "ok" : "error not sent";
    }
    if (sCommand == "hostinfo") {
        TRLRecordPtr pRecord =
            TRLNewRecord(TRLRecordClass_HostInfoRequest, HeadsetRecord_HostInfoRequest, 0, 0);
        // Success means only that the request was sent. A reply is counted when it arrives and
        // shows as "hostinfo" in the "received" report.
        return m_headset.SendRecord(*pRecord) ? "ok" : "error not sent";
    }
    if (sCommand == "echo") { // echo WORD LENGTH
        uint16_t usWord = 0, usLength = 0;
        if (!Number(1, usWord) || !Number(2, usLength) || usLength > k_unTRLMaxRecordPayload)
            return "error echo WORD LENGTH";
        TRLRecordPtr pRecord =
            TRLNewRecord(TRLRecordClass_Session, HeadsetRecord_EchoRequest, usWord, usLength);
        // The header repeats the payload's length in its extra word, next to the word that the
        // caller chose. Replies are counted under "echo" in the "received" report.
        pRecord->header.usExtra = usLength;
        return m_headset.SendRecord(*pRecord) ? "ok" : "error not sent";
    }
    if (sCommand == "shutdown") {
        // Sends the announcement and nothing more: the link and the worker are not stopped here.
        TRLRecordPtr pRecord =
            TRLNewRecord(TRLRecordClass_Session, HeadsetRecord_ClientShutdown, 0, 0);
        return m_headset.SendRecord(*pRecord) ? "ok" : "error not sent";
    }
    if (sCommand == "received") { // what came from the PC
        // One copy is taken and the report is built from it, so its numbers belong together. The
        // link's loss count at the end is read separately and can be a little newer. Lists that
        // are still empty don't appear in the report, except "pulses", which has one entry per
        // hand from the start.
        const auto received = m_headset.Received();
        Json::Value report;
        for (const auto& [nType, nCount] : received.sessionRecords)
            report["records"][std::to_string(nType)] = nCount;
        for (uint32_t unNotice : received.notices)
            report["notices"].append(unNotice);
        for (const auto& sText : received.debugTexts)
            report["debug"].append(sText);
        for (const auto& haptic : received.haptics) {
            Json::Value entry;
            entry["frequency"] = haptic.flFrequency;
            entry["duration"] = haptic.flDuration;
            entry["amplitude"] = haptic.flAmplitude;
            entry["counter"] = haptic.usCounter;
            entry["hand"] = haptic.unHand;
            report["haptics"].append(entry);
        }
        report["status"] = received.nStatusBodies;
        report["statuserrors"] = received.nStatusErrors;
        // The text is the last refusal's reason, so it is reported only when there was one.
        if (received.nStatusErrors)
            report["statuserror"] = received.sStatusError;
        report["pulsesfelt"] = received.nPulsesFelt;
        for (const TRLHapticPulse_t& pulse : received.pulses) {
            Json::Value entry;
            entry["sequence"] = pulse.unSequence;
            entry["amplitude"] = pulse.unAmplitude;
            entry["frequency"] = pulse.usFrequency;
            entry["duration"] = pulse.usDuration;
            report["pulses"].append(entry);
        }
        report["echo"] = received.nEchoReplies;
        report["hostinfo"] = received.nHostInfoReplies;
        report["endofsession"] = received.nEndOfSession;
        report["lost"] = m_headset.Link().GetReceiveLossCount();
        return "ok " + Json_ToCompactString(report);
    }
    if (sCommand == "history") { // history NAME: the PC's values of a statistic as they arrived
        if (words.size() != 2)
            return "error history NAME";
        const std::vector<double> history = m_headset.StatisticHistory(words[1]);
        // A name that the PC never sent and a misspelt one can't be told apart here; both give
        // "error none".
        if (history.empty())
            return "error none";
        Json::Value values(Json::arrayValue);
        for (const double flValue : history)
            values.append(flValue);
        return "ok " + Json_ToCompactString(values);
    }
    if (sCommand == "control") { // control PORT | control send JSON | control read
        // Null until a connection has been made, which is why "send" and "read" test it first.
        // Both words are handled before the port is parsed, since neither is a number.
        CControlClient* pControl = m_headset.Control();
        if (words.size() > 1 && words[1] == "send") {
            if (!pControl)
                return "error no control connection";
            // Everything after the second word is the payload, so JSON with spaces arrives as it
            // was typed; it is not parsed or checked here.
            return pControl->SendFrame(ControlConnectMessage_Mailbox, Rest(svLine, 2))
                       ? "ok"
                       : "error not sent";
        }
        if (words.size() > 1 && words[1] == "read") {
            if (!pControl)
                return "error no control connection";
            // Reading comes before the report, so "closed", the messages and the acknowledgements
            // include what this pass brought in. Frames of other types are taken as well but not
            // listed.
            pControl->ReadSome(std::chrono::milliseconds(20));
            Json::Value report;
            report["closed"] = pControl->IsClosed();
            for (const auto& frame : pControl->TakeFrames())
                if (frame.eType == ControlConnectMessage_Mailbox)
                    report["messages"].append(frame.sPayload);
            report["acks"] = pControl->AcksSeen();
            return "ok " + Json_ToCompactString(report);
        }
        uint16_t usPort = 0;
        if (!Number(1, usPort))
            return "error control PORT|send JSON|read";
        if (!m_headset.ConnectControl(usPort))
            return "error no connection";
        // The client is asked for again because the pointer above was fetched before the
        // connection was made.
        return "ok " + std::to_string(m_headset.Control()->LocalPort());
    }
    // Reached only when no branch matched, as each branch returns; the reply names the word that
    // was not known.
    return "error unknown command " + sCommand;
}
