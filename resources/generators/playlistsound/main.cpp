// make_playlistsound FILE: writes a short two-note chime as 16-bit mono PCM WAV.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr uint32_t k_unSampleRate = 44100;
constexpr double k_flNoteSeconds = 0.35;
// Half of full scale, so a mix of 1 becomes 16383.
constexpr double k_flPeak = 0.5 * 32767;

struct Note_t {
    double flFrequency;
    double flStartSeconds;
};
// The last note must also end last, as Synthesise takes the total length from it. The second
// starts 0.05 s before the first ends, so they overlap.
constexpr std::array<Note_t, 2> k_notes{{{880.0, 0.0}, {659.25, 0.3}}};

std::vector<int16_t> Synthesise() {
    const double flTotal = k_notes.back().flStartSeconds + k_flNoteSeconds;
    std::vector<double> mix(static_cast<size_t>(flTotal * k_unSampleRate), 0.0);
    for (const Note_t& note : k_notes) {
        const auto unStart = static_cast<size_t>(note.flStartSeconds * k_unSampleRate);
        for (size_t unSample = 0; unSample < k_flNoteSeconds * k_unSampleRate; ++unSample) {
            const double flTime = static_cast<double>(unSample) / k_unSampleRate;
            // A bell: a quick rise, then an exponential fade.
            const double flEnvelope = std::min(1.0, flTime * 200) * std::exp(-flTime * 8);
            // The start and the total are rounded down separately, so a note's last sample can
            // fall past the end.
            if (unStart + unSample < mix.size())
                mix[unStart + unSample] +=
                    flEnvelope * std::sin(2 * std::numbers::pi * note.flFrequency * flTime);
        }
    }
    std::vector<int16_t> samples;
    samples.reserve(mix.size());
    // Where the notes overlap the sum can pass 1, hence the clamp before the conversion.
    for (const double flValue : mix)
        samples.push_back(static_cast<int16_t>(std::clamp(flValue, -1.0, 1.0) * k_flPeak));
    return samples;
}

void PutWord(std::FILE* pFile, uint32_t unValue, int nBytes) {
    // Low byte first, as WAV requires, whatever the machine's own order: 44100 in four bytes is 44
    // AC 00 00.
    for (int nByte = 0; nByte < nBytes; ++nByte)
        std::fputc(static_cast<int>((unValue >> (8 * nByte)) & 0xff), pFile);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_playlistsound FILE\n");
        return 2;
    }
    const std::vector<int16_t> samples = Synthesise();
    std::FILE* pFile = std::fopen(argv[1], "wb");
    if (!pFile)
        return 1;
    const auto unDataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    std::fputs("RIFF", pFile);
    // Counts what follows this field: the 44 header bytes less the first 8, plus the samples.
    PutWord(pFile, 36 + unDataBytes, 4);
    std::fputs("WAVEfmt ", pFile);
    PutWord(pFile, 16, 4); // format chunk size
    PutWord(pFile, 1, 2);  // PCM
    PutWord(pFile, 1, 2);  // mono
    PutWord(pFile, k_unSampleRate, 4);
    PutWord(pFile, k_unSampleRate * 2, 4); // bytes per second
    PutWord(pFile, 2, 2);                  // bytes per frame
    PutWord(pFile, 16, 2);                 // bits per sample
    std::fputs("data", pFile);
    PutWord(pFile, unDataBytes, 4);
    for (const int16_t nSample : samples)
        PutWord(pFile, static_cast<uint16_t>(nSample), 2);
    // Closing writes out what is still buffered, so a failure here also has to give 1.
    return std::fclose(pFile) == 0 ? 0 : 1;
}
