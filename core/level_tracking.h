// Per-block level measurement: the sample peak and trough with the overload
// test, the slow range trackers, the smoothed power envelope, the S/N figure
// that gates decoding and the key-down threshold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace keylark {

struct Decoder;

// A sample whose magnitude exceeds this lights the overload lamp.
inline constexpr std::int32_t OverloadLimit = 32699;
// Below this S/N (dB, strictly above to pass) no elements are decided.
inline constexpr double DecodeGateDb = 10.0;

struct BlockReadings;

// The block's sample peak and trough, taken one sample at a time.
struct LevelScan {
    std::int16_t Peak = -32768;
    std::int16_t Trough = 32767;

    void Take(std::int16_t s) {
        Peak = std::max(Peak, s);
        Trough = std::min(Trough, s);
    }
};

// The smoothed power, one sample at a time, carried on from the level the
// previous block left; it also keeps the block's largest and smallest value.
class EnvelopeRecursion {
  public:
    EnvelopeRecursion(double decayFactor, double carriedLevel)
        : decay_(decayFactor), complement_(1.0 - decayFactor), level_(carriedLevel) {}

    double Step(std::int16_t s) {
        // s * s is exact; each product and the sum are rounded to double.
        const double power = static_cast<double>(static_cast<std::int32_t>(s) * s);
        level_ = decay_ * level_ + power * complement_;
        // Only a strictly larger or smaller value moves them (NaN moves neither).
        peak_ = std::max(peak_, level_);
        lowest_ = std::min(lowest_, level_);
        return level_;
    }

    double Level() const { return level_; }
    double Peak() const { return peak_; }
    // +infinity for an empty block.
    double Lowest() const { return lowest_; }

  private:
    double decay_, complement_, level_;
    double peak_ = 0.0;
    double lowest_ = std::numeric_limits<double>::infinity();
};

// A higher threshold goes with the faster decay: 125 or 250 samples.
double DecayFactor(float sensitivity);

void ScanLevels(Decoder& decoder);
// BlockPeak, BlockTrough and the overload lamp from a finished scan.
// Both take their record by value, so that the pass keeps it in registers.
void StoreLevels(LevelScan scan, BlockReadings& readings);
void UpdateRangeTrackers(Decoder& decoder);
void ComputeEnvelope(Decoder& decoder);
// DecayFactor, EnvelopeLevel, EnvelopePeak and EnvelopeFloor from a finished
// recursion; the floor never lies above RangeHigh squared, so it needs the
// range trackers already moved for this block.
void StoreEnvelope(EnvelopeRecursion envelope, double decayFactor, Decoder& decoder);
void ComputeThreshold(Decoder& decoder);
// True when the block is worth decoding: S/N above 10 dB (NaN fails) and a non-empty block.
bool DecodeGate(const Decoder& decoder);

}  // namespace keylark
