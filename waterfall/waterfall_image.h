// A picture of the band over time for --waterfall: frequency across, time
// down, each bin's strength over its noise floor in colour, and each spot's
// callsign written where it was heard. The rows are merged in pairs whenever
// there would be too many, so a long input keeps the picture, and the memory
// it takes, to a bounded size.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "skim/band_survey.h"

namespace keylark {

// A picture that cannot be written, in libpng's or the system's words.
class ImageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class WaterfallImage {
  public:
    static constexpr std::size_t MostColumns = 1800;
    static constexpr std::size_t MostRows = 2400;

    // The band the survey covers, drawn from lowHz to highHz.
    WaterfallImage(const skim::SurveyLayout& layout, double lowHz, double highHz);

    // After each hop of the survey.
    void AddHop(const skim::BandSurvey& survey, double seconds);
    void AddSpot(std::string_view call, double frequencyHz, double seconds);

    // Writes a PNG file. Throws ImageError.
    void Write(const std::string& path) const;

  private:
    struct Label {
        std::string Call;
        double FrequencyHz, Seconds;
    };
    static constexpr std::size_t MostLabels = 4000;

    void MergeRows();
    std::size_t ColumnOf(double frequencyHz) const;

    skim::SurveyLayout layout_;
    double lowHz_, highHz_;
    std::size_t firstBin_ = 0, binsPerColumn_ = 1, columns_ = 0;
    double rowSeconds_ = 0.25;
    std::vector<std::uint8_t> levels_;  // rows x columns, dB over the floor, 0-40 in quarters
    std::vector<std::uint8_t> row_;     // the row being gathered: the strongest of its hops
    std::size_t rows_ = 0;
    double rowEnds_ = 0.25;
    std::vector<Label> labels_;
    std::vector<float> floors_;  // scratch for the band's median floor
};

}  // namespace keylark
