// System reports: how the report archive's own deflate compares with zlib at the same level on the
// same logs, how long a large report of the older layout takes to read, and how long a report
// of a system with 50 MB of logs takes to write and read back, beside reading those logs alone.

#include "statuspanel/diagnostics/deflater.h"
#include "statuspanel/diagnostics/systemreportworker.h"
#include "support/figure.h"
#include "support/reports/systemreports.h"

#include <QFile>

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <zlib.h>

namespace {

constexpr int k_nZlibLevel = 8;
// Negative window bits make zlib write a raw deflate stream, without its header and checksum, over
// a window of 2^15 bytes (32 KB).
constexpr int k_nRawDeflateBits = -15;

/// What a bug report packs: a few megabytes of logs.
std::string ArchiveInput() {
    return support::LegacyReport(40, 4u << 20);
}

// Returns only the compressed size: the deflater pulls its input through the first callback and
// hands its output to the second, which counts the bytes and drops them.
size_t OwnDeflate(const std::string& sInput) {
    CDeflater deflater;
    size_t unRead = 0;
    size_t unWritten = 0;
    const bool bDone = deflater.Compress(
        [&](std::span<uint8_t> buffer) {
            // Hands out whatever fits, without reading past the input's end. With 100 bytes left
            // and a buffer of 64, the calls return 64, then 36, then 0 from there on.
            const size_t unTake = std::min(buffer.size(), sInput.size() - unRead);
            std::memcpy(buffer.data(), sInput.data() + unRead, unTake);
            unRead += unTake;
            return static_cast<std::ptrdiff_t>(unTake);
        },
        [&](std::span<const uint8_t> bytes) {
            unWritten += bytes.size();
            return true;
        });
    if (!bDone)
        throw std::runtime_error("the deflate failed");
    return unWritten;
}

size_t ZlibDeflate(const std::string& sInput) {
    z_stream stream{};
    if (deflateInit2(&stream, k_nZlibLevel, Z_DEFLATED, k_nRawDeflateBits, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("zlib did not start");
    // deflateBound needs the initialised stream, as the bound depends on its settings. With room
    // for the worst case, a single Z_FINISH call can complete; in a smaller buffer it could stop
    // early and be taken for a failure.
    std::vector<uint8_t> output(deflateBound(&stream, sInput.size()));
    // zlib declares its input pointer non-const by default but only reads through it, so the
    // caller's string stays unchanged.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(sInput.data()));
    stream.avail_in = static_cast<uInt>(sInput.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("zlib did not finish");
    const size_t unWritten = stream.total_out;
    deflateEnd(&stream);
    return unWritten;
}

} // namespace

BENCH_FIGURE(report_deflate_vs_zlib, 3) {
    const std::string sInput = ArchiveInput();
    size_t unOwn = 0;
    size_t unZlib = 0;
    bench::Measurement_t measurement = bench::CompareTimes(
        [&] { unOwn = OwnDeflate(sInput); }, [&] { unZlib = ZlibDeflate(sInput); }, 1, 7);
    // Both sizes come from the last run of each side. Below 100 means that the own deflate packed
    // the input smaller than zlib did.
    measurement.details.push_back(
        {"report_deflate_size_vs_zlib_percent",
         100.0 * static_cast<double>(unOwn) / static_cast<double>(unZlib)});
    // The time is in nanoseconds and a megabyte here is 2^20 bytes: 4 MiB in 50,000,000 ns is 4 /
    // 0.05 = 80.
    measurement.details.push_back(
        {"report_deflate_mb_per_second",
         static_cast<double>(sInput.size()) / (measurement.flMeasured / 1e9) / (1 << 20)});
    return measurement;
}

BENCH_FIGURE(legacy_report_parse_ms, 3000) {
    const QString sReport = QString::fromStdString(support::LegacyReport(40, 20u << 20));
    CQSystemReportWorker worker;
    const bench::Measurement_t measurement = bench::CompareTimes(
        [&] {
            // Each run starts from reset data, so that the check after the parse speaks for this
            // run and not for an earlier one.
            worker.ResetData();
            worker.DoParseString(sReport);
            if (worker.Data().sTrackingDatabase.isEmpty())
                throw std::runtime_error("the report was not read to its end");
        },
        [] {}, 1, 5);
    // The floor was an empty function, so only the measured time is passed on, turned from
    // nanoseconds into milliseconds.
    return {.flMeasured = measurement.flMeasured / 1e6, .pchUnit = "ms"};
}

BENCH_FIGURE(report_with_50mb_logs_vs_reading_them, 12) {
    // Two of the logs that every report carries, 25 MB each, of the lines a server writes.
    const std::vector<std::string> logs{folders.LogPath("trackhub.txt"),
                                        folders.LogPath("scenemixer.txt")};
    for (const std::string& sPath : logs) {
        std::ofstream file(sPath);
        // Lines are written whole, so each file ends at 25 MiB or less than one line beyond it.
        // The stream closes at the end of each pass, which flushes the log before anything is
        // timed.
        for (size_t unWritten = 0, unLine = 0; unWritten < (25u << 20); ++unLine) {
            const std::string sLine = "Thu Dec 31 2026 01:00:00.123 - [Info] - Frame " +
                                      std::to_string(unLine) + " presented on time, 11.1 ms\n";
            file << sLine;
            unWritten += sLine.size();
        }
    }
    CQSystemReportWorker worker;
    QString sReport;
    double flWriteMs = 0;
    double flReadMs = 0;
    // Connected without a context object, the lambda runs directly in the emitting thread, so a
    // report signalled during DoAcquireData is in sReport before DoParseString takes it.
    QObject::connect(&worker, &CQSystemReportWorker::SIG_AcquiringDone,
                     [&](const QString& sText) { sReport = sText; });
    bench::Measurement_t measurement = bench::CompareTimes(
        [&] {
            const auto start = std::chrono::steady_clock::now();
            worker.DoAcquireData();
            const auto written = std::chrono::steady_clock::now();
            worker.ResetData();
            worker.DoParseString(sReport);
            // Overwritten by each run: the write and read details describe the last run alone and
            // need not add up to the overall figure.
            flWriteMs = std::chrono::duration<double, std::milli>(written - start).count();
            flReadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                 written)
                           .count();
            if (worker.Data().logFiles.size() < logs.size())
                throw std::runtime_error("the report lacks its logs");
        },
        [&] {
            // The floor also decodes the text to a QString, so it covers more than the disk read.
            // An empty log fails like an unreadable one.
            for (const std::string& sPath : logs) {
                QFile file(QString::fromStdString(sPath));
                if (!file.open(QIODevice::ReadOnly | QIODevice::Text) ||
                    QString::fromUtf8(file.readAll()).isEmpty())
                    throw std::runtime_error("a log could not be read");
            }
        },
        1, 3);
    measurement.details.push_back({"report_with_50mb_logs_ms", measurement.flMeasured / 1e6});
    measurement.details.push_back({"report_with_50mb_logs_write_ms", flWriteMs});
    measurement.details.push_back({"report_with_50mb_logs_read_ms", flReadMs});
    return measurement;
}
