/*
 * Builds two sample system reports as text, one with plain headings and one with tagged sections,
 * from the same set of facts. Both embed a server log made by the same helpers, with as many
 * server starts as the caller asks for, and the plain one can be padded to a large size. A test
 * can thus read either layout and compare what it finds with the shared facts.
 */
#include "systemreports.h"

namespace support {

namespace {

using Facts = ReportFacts_t;

/// One start of the server: its banner line, then a few lines of its log.
std::string LogRun(int nRun) {
    // The minute stays within two digits: run 0 gives 17:10, run 49 gives 17:59, and run 50 is
    // back at 17:10.
    const std::string sStamp = "Wed Dec 30 2026 17:" + std::to_string(10 + nRun % 50) + ":00.000";
    return sStamp + " - //================================================\n" + sStamp +
           " - Lumetra server starting, run " + std::to_string(nRun) + "\n" + sStamp +
           " - Loaded driver null\n";
}

// unPadding is a lower bound for the log, since lines are added until its size reaches it. With no
// banners there is no first run to pad, and the log is empty whatever the size asked for.
std::string ServerLog(int nBanners, size_t unPadding) {
    std::string sLog;
    for (int nRun = 0; nRun < nBanners; ++nRun) {
        // Padding follows the first run's own lines, so the later starts lie at the far end of a
        // large log. The padding lines also contain "Chaperone" and "Performance", which are
        // headings in the plain report, so a search for the bare word can land inside the log.
        sLog += LogRun(nRun);
        // The bulk of a large report: many ordinary lines of the first run.
        for (int nLine = 0; nRun == 0 && sLog.size() < unPadding; ++nLine)
            sLog += "Wed Dec 30 2026 17:10:01.000 - [Input] Device 3 sent button " +
                    std::to_string(nLine % 64) + ", value " + std::to_string(nLine * 37 % 1000) +
                    " (Chaperone bounds refreshed, Performance steady)\n";
    }
    return sLog;
}

} // namespace

// A section here is a heading on its own line with an empty line after it, and most values follow
// a colon and a tab. unMinimumBytes applies to the log alone, so the whole report is larger still.
std::string LegacyReport(int nBanners, size_t unMinimumBytes) {
    std::string s;
    s += "Lumetra System Report created Wed Dec 30 2026\n\n";
    s += "Operating System\n\nOS:\t" + std::string(Facts::k_pchOperatingSystem) +
         "\nVersion:\t6.1.0-18-amd64\nGraphics:\tllvmpipe (Mesa 22.3.6)\nAdmin:\tNo\n"
         "Power:\tAC\n\n";
    s += "Lumetra\n\nQuarn:\t" + std::string(Facts::k_pchStoreVersion) +
         "\nBranch:\tbeta\nDriver:\tnull\nDisplay:\tSimulated headset\n"
         "Compositor:\tscenemixer\nGeometry:\t2880x1600\nRender Target Size:\t3024x1680\n\n";
    s += "Chaperone\n\nPlay Area Size:\t3.00 x 2.50\nCollision Bounds:\t4 walls\n\n";
    // The JSON runs over two lines and has extra empty lines around it, so one empty line does not
    // mark the section's end.
    s += "Chaperone Data\n\n\n{\"universes\": [{\"id\": \"1234567\"}],\n\"version\": 5}\n\n\n";
    s += "Path Registry\n\nRuntime Version:\t" + std::string(Facts::k_pchRuntimeVersion) +
         "\nRuntime Directory:\t" + Facts::k_pchRuntimeDirectory +
         "\nLog Directory:\t/home/user/.local/state/lumetra/logs\n"
         "Config Directory:\t/home/user/.config/lumetra\n\n";
    // These names are followed by a tab without a colon, and "(not set)" stands for a variable
    // without a value.
    s += "Environment\n\nForceDXGICreateFactory\t(not set)\nQuarnEnableNativeController\t1\n"
         "VR_CONFIG_PATH\t/tmp/config\nVR_LOG_PATH\t/tmp/logs\nVR_OVERRIDE\t(not set)\n\n";
    // The count comes before its label: "3 2 frame drops" is 3 times "2 frame drops". The total
    // has its label on the line below.
    s += "Performance\n\n12 single frame drops\n3 2 frame drops\n1 3 frame drops\n"
         "0 4 or more frame drops\n19 in 54000 frames\nTotal\n\n";
    s += "Config Files\n\n{\"dashboard\": {\"enabled\": true},\n\"power\": {\"pause\": "
         "false}}\n\n\n";
    // The log lies between a "===" and a "---" line that carry the same name and folder.
    s += "=== " + std::string(Facts::k_pchLogFile) + " - /home/user/.local/state/lumetra/logs\n";
    s += ServerLog(nBanners, unMinimumBytes);
    s += "--- " + std::string(Facts::k_pchLogFile) + " - /home/user/.local/state/lumetra/logs\n\n";
    // "Geometry" and "Refresh rate" appear once for each display, and "Geometry" also in the
    // Lumetra section, so the key alone does not tell whose value it is.
    s += "Displays\n\nHMD display on:\tSimulated headset\nGeometry:\t2880x1600\n"
         "Refresh rate:\t90 Hz\nNon-HMD display:\tDesk monitor\nGeometry:\t1920x1080\n"
         "Refresh rate:\t60 Hz\nDirect Display Mode.\n\n";
    s += "USB\n\nUSB Connections:\n\nRoot hub\n    Headset receiver\n\n\n";
    s += "Devices\n\nDevice 0 - " + std::string(Facts::k_pchHeadsetSerial) +
         " Headset simulated\nFirmware:\t1500000000\nUser IPD (m):\t" + Facts::k_pchUserIpd +
         "\nCurrent Universe ID:\t1234567\n\n";
    // This block has tags even in the plain layout.
    s += "<FarspireDB>\ndb 1234567\n</FarspireDB>\n";
    return s;
}

std::string TaggedReport(int nBanners) {
    std::string s;
    s += "Lumetra System Report created Wed Dec 30 2026 17:00:00\n\n";
    // The runtime's version is called "Lumetra Version" here and "Runtime Version" in the plain
    // report. "Quarn Branch" has its tab but no value, which gives readers an empty field to deal
    // with.
    s += "<Report>\nLumetra Version:\t" + std::string(Facts::k_pchRuntimeVersion) + "\nQuarn:\t" +
         Facts::k_pchStoreVersion + "\nQuarn Branch:\t\nQuarn AppID:\t0\nTracking:\tnull\nOS:\t" +
         Facts::k_pchOperatingSystem +
         "\nOS Version:\t6.1.0-18-amd64\nDirect Mode Vendor:\tMesa\nDirect Mode Version:\t22.3\n"
         "Admin:\tNo\nAsyncReprojection:\tOn\nDisplay Mode:\tDirect Mode\n</Report>\n\n";
    s += "<Displays>\nDeviceName:\t:0.0\nDeviceDirectMode:\tYes\nDevicePrimary:\tYes\n"
         "DeviceRect:\t1920x1080 @ (0, 0)\nDeviceString:\tXvfb\nDeviceID:\t0\nDeviceKey:\tx\n"
         "DeviceMonitorCount:\t1\nMonitor 0 DeviceName:\tscreen0\nMonitor 0 DeviceString:\tDesk\n"
         "</Displays>\n\n";
    // The nested block repeats "Firmware" with the text "not a value". The device's own value is
    // the 1500000000 above it, so a reader that takes the last match, or ignores the nesting, gets
    // the wrong one.
    s += "<Devices>\nDevice 0 - " + std::string(Facts::k_pchHeadsetSerial) +
         " Headset simulated 0 0\nFirmware:\t1500000000\nUser IPD (m):\t" + Facts::k_pchUserIpd +
         "\nCurrent Universe ID:\t1234567\n<Device0_Additional>\nFirmware:\tnot a value\n"
         "</Device0_Additional>\n</Devices>\n\n";
    s += "<USB>\n[HostController] xHCI\nManufacturer: Simulated\n    Headset receiver\n</USB>\n\n";
    // Unlike the plain report, an empty line separates the "===" line from the log's first line.
    s += "<Logs>\n=== " + std::string(Facts::k_pchLogFile) + " - /home/user/logs\n\n";
    // No padding, so this log holds just the three lines of each start.
    s += ServerLog(nBanners, 0);
    s += "--- " + std::string(Facts::k_pchLogFile) + " - /home/user/logs\n\n</Logs>\n\n";
    // The directories stand here under the same keys as in the plain report's Path Registry, but
    // without the version.
    s += "<Configuration>\nRuntime Directory:\t" + std::string(Facts::k_pchRuntimeDirectory) +
         "\nLog Directory:\t/home/user/logs\nConfig Directory:\t/home/user/config\n"
         "Driver0:\tnull\nDriver1:\tkontra\n</Configuration>\n\n";
    s += "<ConfigFile>\n{\"dashboard\": {}}\n</ConfigFile>\n\n";
    s += "<Chaperone>\nPlay Area Size:\t3.00 x 2.50\nCollision Bounds:\t4 walls\n</Chaperone>\n\n";
    s += "<ChaperoneFile>\n{\"version\": 5}\n</ChaperoneFile>\n\n";
    s += "<FarspireDB>\ndb 1234567\n</FarspireDB>\n";
    return s;
}

} // namespace support
