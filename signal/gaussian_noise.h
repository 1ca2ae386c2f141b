// White Gaussian noise from a seed: PCG32 and Box-Muller on portable
// arithmetic, so a seed gives the same numbers on every platform.
#pragma once

#include <cstdint>

namespace keylark {

class GaussianNoise {
  public:
    explicit GaussianNoise(std::uint32_t seed);

    // The next value, of mean 0 and deviation 1.
    double Sample();
    // The next value from the same stream, uniform in (0, 1].
    double Uniform();

  private:
    std::uint32_t Next();

    std::uint64_t state_ = 0;
    double spare_ = 0.0;
    bool hasSpare_ = false;
};

// The deviation of white noise at this rate whose share of a 500 Hz band has
// the power of a tone of this peak less snrDb.
double DeviationForSnr(double tonePeak, double snrDb, std::int32_t sampleRate);
// The loudest tone peak, as a share of full scale, whose white noise at this
// S/N and rate stays at an eighth of full scale (RMS) over the whole band, so
// that its peaks, eight times that, are never clipped: about 0.06 at 0 dB at
// 8000 Hz.
double LoudestUnclippedPeak(double snrDb, std::int32_t sampleRate);

}  // namespace keylark
