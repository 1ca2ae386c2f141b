/*
 * Sends a complete header from the constructor, then turns each later batch of samples into bytes
 * for the same output, which must outlive the writer because only a reference is held.
 */
#include "wav_writer.h"

#include <string>

namespace keylark {

namespace {

void PutLittleEndian(std::string& to, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) to.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

WavWriter::WavWriter(CheckedOutput& out, std::int32_t sampleRate, std::uint64_t samples)
    : out_(out) {
    // At the MostWavSamples limit this is 4294967258, so adding 36 below still fits 32 bits.
    const auto dataBytes = static_cast<std::uint32_t>(samples * 2);
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    std::string header = "RIFF";
    // The 36 counts the header bytes after this field: 4 for WAVE, 24 for the format chunk, 8 for
    // the data chunk's head.
    PutLittleEndian(header, 36 + dataBytes, 4);
    header += "WAVEfmt ";
    PutLittleEndian(header, 16, 4);        // the format chunk's length
    PutLittleEndian(header, 1, 2);         // PCM
    PutLittleEndian(header, 1, 2);         // one channel
    PutLittleEndian(header, rate, 4);      // samples per second
    PutLittleEndian(header, rate * 2, 4);  // bytes per second
    PutLittleEndian(header, 2, 2);         // bytes per frame
    PutLittleEndian(header, 16, 2);        // bits per sample
    header += "data";
    PutLittleEndian(header, dataBytes, 4);
    out_.Write(header);
}

void WavWriter::Write(std::span<const std::int16_t> samples) {
    bytes_.resize(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Unsigned, so -2 becomes 0xFFFE and goes out as FE, FF.
        const auto s = static_cast<std::uint16_t>(samples[i]);
        bytes_[2 * i] = static_cast<char>(s & 0xFF);
        bytes_[2 * i + 1] = static_cast<char>(s >> 8);
    }
    out_.Write({bytes_.data(), bytes_.size()});
}

}  // namespace keylark
