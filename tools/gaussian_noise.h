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

  private:
    std::uint32_t Next();
    double Uniform();

    std::uint64_t state_ = 0;
    double spare_ = 0.0;
    bool hasSpare_ = false;
};

}  // namespace keylark
