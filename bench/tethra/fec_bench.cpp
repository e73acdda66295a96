// Rebuilding a stripe of the frame transport with two lost data packets, against the XOR of its
// 8 data packets that a single parity would cost.

#include "support/figure.h"
#include "tethra/driver_tethra/link/trlfeccode.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

// Lays one stripe out in a single buffer, data packets first and the two parity packets behind
// them, and encodes it once. The timed decodes then work in place on that buffer through the same
// pointers the XOR floor reads, and the whole buffer is compared with a copy once the timing is
// done.
BENCH_FIGURE(tethra_fec_repair_us, 8) {
    using namespace TRLFECLayout;
    std::vector<std::byte> packets(size_t{10} * k_unPacketBytes);
    // The cast keeps the low byte, so index 2 gives 269 and stores 13.
    for (size_t i = 0; i < packets.size(); ++i)
        packets[i] = static_cast<std::byte>(i * 131 + 7);
    TRLFECCode::DataPointers_t data{};
    for (size_t j = 0; j < k_unDataPerStripe; ++j)
        data[j] = packets.data() + j * k_unPacketBytes;
    const TRLFECCode::ParityPointers_t parity{packets.data() + 8 * k_unPacketBytes,
                                              packets.data() + 9 * k_unPacketBytes};
    const TRLFECCode code;
    code.Encode(data, parity);
    // Copied after Encode so that the final comparison covers the parity bytes too.
    const std::vector<std::byte> original = packets;
    constexpr std::array<int, 2> k_erasures{2, 5};
    constexpr int k_nRepairs = 2000;

    std::vector<std::byte> xorPacket(k_unPacketBytes);
    const bench::Measurement_t measurement = bench::CompareTimes(
        [&] {
            for (int n = 0; n < k_nRepairs; ++n) {
                if (code.Decode(k_erasures, data, parity) != 0)
                    throw std::runtime_error("the stripe was not rebuilt");
            }
        },
        [&] {
            for (int n = 0; n < k_nRepairs; ++n) {
                // Starting from packet 0 replaces the last round's result, so the loop begins at
                // 1.
                std::memcpy(xorPacket.data(), data[0], k_unPacketBytes);
                for (size_t j = 1; j < k_unDataPerStripe; ++j)
                    for (size_t b = 0; b < k_unPacketBytes; ++b)
                        xorPacket[b] ^= data[j][b];
                // Nothing else reads the XOR result, so without this the compiler could drop the
                // loop.
                bench::KeepAlive(xorPacket[0]);
            }
        },
        k_nRepairs);
    if (packets != original)
        throw std::runtime_error("the rebuilt stripe differs");
    return {measurement.flMeasured / 1000, measurement.flFloor / 1000, "us"};
}
