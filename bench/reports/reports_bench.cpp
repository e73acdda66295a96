// System reports: how the report archive's own deflate compares with zlib at the same level on the
// same logs, and how long a large report of the older layout takes to read.

#include "statuspanel/diagnostics/deflater.h"
#include "statuspanel/diagnostics/systemreportworker.h"
#include "support/figure.h"
#include "support/reports/systemreports.h"

#include <cstring>
#include <stdexcept>
#include <zlib.h>

namespace {

constexpr int k_nZlibLevel = 8;
constexpr int k_nRawDeflateBits = -15;

/// What a bug report packs: a few megabytes of logs.
std::string ArchiveInput() {
    return support::LegacyReport(40, 4u << 20);
}

size_t OwnDeflate(const std::string& sInput) {
    CDeflater deflater;
    size_t unRead = 0;
    size_t unWritten = 0;
    const bool bDone = deflater.Compress(
        [&](std::span<uint8_t> buffer) {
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
    std::vector<uint8_t> output(deflateBound(&stream, sInput.size()));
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
    measurement.details.push_back(
        {"report_deflate_size_vs_zlib_percent",
         100.0 * static_cast<double>(unOwn) / static_cast<double>(unZlib)});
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
            worker.ResetData();
            worker.DoParseString(sReport);
            if (worker.Data().sTrackingDatabase.isEmpty())
                throw std::runtime_error("the report was not read to its end");
        },
        [] {}, 1, 5);
    return {.flMeasured = measurement.flMeasured / 1e6, .pchUnit = "ms"};
}
