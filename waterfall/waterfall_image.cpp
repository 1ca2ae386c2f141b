/*
 * Collects survey hops into a bounded grid of strength levels and writes it as a PNG with
 * callsigns on top. Each hop raises the columns of the row being gathered to the strongest level
 * seen, and passing the row's end time moves it into the grid. When the grid is full, pairs of
 * rows merge and the time per row doubles. Labels keep their frequency and time rather than
 * pixels, so they are placed by the row length in force when the picture is written.
 */
#include "waterfall_image.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace keylark {

namespace {

// Strength is drawn from the floor (0 dB) to 30 dB over it.
constexpr double TopDb = 30.0;
// A level step is an eighth of a dB, so the top is 30 x 8 = 240. Raising either constant must keep
// the product within 255, as levels are stored in bytes.
constexpr double LevelsPerDb = 8.0;

// A 5 x 7 font for callsigns: each glyph's rows from the top, the high bit
// of the five the leftmost.
struct Glyph {
    char Character;
    std::array<std::uint8_t, 7> Rows;
};
constexpr std::array<Glyph, 37> Font{{
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},    {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {31, 2, 4, 2, 1, 17, 14}},     {'4', {2, 6, 10, 18, 31, 2, 2}},   {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},     {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {28, 18, 17, 17, 17, 18, 28}}, {'E', {31, 16, 16, 30, 16, 16, 31}},
    {'F', {31, 16, 16, 30, 16, 16, 16}}, {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},    {'K', {17, 18, 20, 24, 20, 18, 17}},
    {'L', {16, 16, 16, 16, 16, 16, 31}}, {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}},
    {'R', {30, 17, 17, 30, 20, 18, 17}}, {'S', {15, 16, 16, 14, 1, 1, 30}}, {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}}, {'W', {17, 17, 17, 21, 21, 21, 10}},
    {'X', {17, 17, 10, 4, 10, 17, 17}},  {'Y', {17, 17, 10, 4, 4, 4, 4}},   {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {'/', {1, 1, 2, 4, 8, 16, 16}},
}};

// Dark blue through blue, green and yellow to white.
std::array<std::uint8_t, 3> Colour(std::uint8_t level) {
    const double x = std::min(1.0, level / (TopDb * LevelsPerDb));
    constexpr std::array<std::array<double, 3>, 5> Stops{{
        {0, 0, 40}, {0, 60, 200}, {0, 200, 120}, {250, 230, 0}, {255, 255, 255}}};
    // Level 90 gives x = 0.375 and a position of 1.5, halfway between the second and third stops:
    // 0, 130, 160.
    const double at = x * (Stops.size() - 1);
    // Level 240 lands exactly on the last stop; the limit makes it the end of the last segment, so
    // Stops[i + 1] stays within the array.
    const std::size_t i = std::min(static_cast<std::size_t>(at), Stops.size() - 2);
    const double f = at - static_cast<double>(i);
    std::array<std::uint8_t, 3> rgb{};
    for (std::size_t c = 0; c < 3; ++c) {
        rgb[c] = static_cast<std::uint8_t>(std::lround(Stops[i][c] + f * (Stops[i + 1][c] - Stops[i][c])));
    }
    return rgb;
}

// Owns the libpng structures and the file, so each throw in Write after its creation releases
// whatever had been set up by then.
struct PngWriter {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::FILE* File = nullptr;
    ~PngWriter() {
        png_destroy_write_struct(&Png, Info != nullptr ? &Info : nullptr);
        if (File != nullptr) std::fclose(File);
    }
};

// libpng requires that an error handler does not return. The message is copied into the string
// registered with the write structure, then control jumps back to the setjmp in Write.
void OnPngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    png_longjmp(png, 1);
}

}  // namespace

WaterfallImage::WaterfallImage(const skim::SurveyLayout& layout, double lowHz, double highHz)
    : layout_(layout), lowHz_(lowHz), highHz_(highHz) {
    // Gives the nearest bin, held within the layout, so limits outside the surveyed band shrink to
    // its ends.
    const auto bin = [&](double hz) {
        return static_cast<std::size_t>(std::clamp(std::round((hz - layout.FirstHz) / layout.BinHz), 0.0,
                                                   static_cast<double>(layout.Count - 1)));
    };
    firstBin_ = bin(lowHz);
    // Both ends are included. highHz must not be below lowHz, since the difference is unsigned.
    const std::size_t bins = bin(highHz) - firstBin_ + 1;
    // Rounded up so that the columns stay within the limit: 4000 bins give 3 per column and 1333
    // columns. The division below drops the one bin left over at the high end.
    binsPerColumn_ = (bins + MostColumns - 1) / MostColumns;
    columns_ = bins / binsPerColumn_;
    row_.assign(columns_, 0);
    floors_.resize(columns_ * binsPerColumn_);
    // Room for the fullest grid is taken at once; rows merge before the limit is passed, so later
    // inserts do not reallocate.
    levels_.reserve(MostRows * columns_);
}

// Uses the same bin grouping as AddHop, so a label lines up with its signal. Frequencies outside
// the picture go to its first or last column.
std::size_t WaterfallImage::ColumnOf(double frequencyHz) const {
    const double bin = (frequencyHz - layout_.FirstHz) / layout_.BinHz - static_cast<double>(firstBin_);
    return static_cast<std::size_t>(std::clamp(bin / static_cast<double>(binsPerColumn_), 0.0,
                                               static_cast<double>(columns_ - 1)));
}

// Hops must come in time order, because a row that has been closed is not reopened.
void WaterfallImage::AddHop(const skim::BandSurvey& survey, double seconds) {
    const auto power = survey.Power();
    // Against the band's median floor, so a receiver's passband shows as it is.
    const auto floor = survey.Floor().subspan(firstBin_, columns_ * binsPerColumn_);
    std::copy(floor.begin(), floor.end(), floors_.begin());
    // nth_element reorders its input, which is why it works on the copy in floors_. For an even
    // count this picks the upper of the two middle values.
    std::nth_element(floors_.begin(), floors_.begin() + static_cast<std::ptrdiff_t>(floors_.size() / 2), floors_.end());
    const float reference = floors_[floors_.size() / 2];
    for (std::size_t c = 0; c < columns_; ++c) {
        for (std::size_t b = firstBin_ + c * binsPerColumn_; b < firstBin_ + (c + 1) * binsPerColumn_; ++b) {
            // Bins at or below the reference leave the level alone, which keeps the decibels
            // positive for the unsigned cast. The negated tests also skip NaN values.
            if (!(reference > 0.0f) || !(power[b] > reference)) continue;
            const double db = 10.0 * std::log10(power[b] / reference);
            // Ten times the reference is 10 dB and gives level 80; from 30 dB upward it stays at
            // 240.
            const auto level = static_cast<std::uint8_t>(std::min(db, TopDb) * LevelsPerDb);
            row_[c] = std::max(row_[c], level);
        }
    }
    // A hop that lies several rows ahead closes them all: the first takes the gathered levels and
    // the rest are blank, since row_ is cleared after each insert.
    while (seconds >= rowEnds_) {
        if (rows_ == MostRows) MergeRows();
        levels_.insert(levels_.end(), row_.begin(), row_.end());
        ++rows_;
        std::fill(row_.begin(), row_.end(), std::uint8_t{0});
        rowEnds_ += rowSeconds_;
    }
}

// Twice the time a row: each pair of rows becomes one, the stronger of the two.
void WaterfallImage::MergeRows() {
    // Merging in place works because row r is written only after rows 2r and 2r + 1 are read, and
    // later pairs lie further on. The caller merges at exactly MostRows, an even number, so no row
    // is left without a partner.
    for (std::size_t r = 0; r < rows_ / 2; ++r) {
        for (std::size_t c = 0; c < columns_; ++c) {
            levels_[r * columns_ + c] =
                std::max(levels_[2 * r * columns_ + c], levels_[(2 * r + 1) * columns_ + c]);
        }
    }
    rows_ /= 2;
    levels_.resize(rows_ * columns_);
    rowSeconds_ *= 2.0;
    // The end of the current row must be restated in the new length: 2400 rows of 0.25 s become
    // 1200 of 0.5 s, and the next row ends at 600.5 s.
    rowEnds_ = static_cast<double>(rows_ + 1) * rowSeconds_;
}

void WaterfallImage::AddSpot(std::string_view call, double frequencyHz, double seconds) {
    // Spots past the limit are dropped without notice, so the earliest ones are kept.
    if (labels_.size() < MostLabels) labels_.push_back({std::string(call), frequencyHz, seconds});
}

void WaterfallImage::Write(const std::string& path) const {
    // PNG does not allow a zero width or height, so a picture without rows is written as one black
    // line.
    const std::size_t width = std::max<std::size_t>(columns_, 1), height = std::max<std::size_t>(rows_, 1);
    std::vector<std::uint8_t> rgb(width * height * 3, 0);
    for (std::size_t i = 0; i < rows_ * columns_; ++i) {
        const auto c = Colour(levels_[i]);
        std::copy(c.begin(), c.end(), rgb.begin() + static_cast<std::ptrdiff_t>(3 * i));
    }
    // Each callsign in white on black, just right of its signal, at its time.
    for (const Label& label : labels_) {
        const std::size_t x0 = ColumnOf(label.FrequencyHz) + 3;
        // With rows of 0.5 s, a spot at 100 s starts at row 200. Times past the last row go to the
        // bottom one.
        const std::size_t y0 = std::min(static_cast<std::size_t>(label.Seconds / rowSeconds_), height - 1);
        for (std::size_t n = 0; n < label.Call.size(); ++n) {
            const auto glyph = std::find_if(Font.begin(), Font.end(),
                                            [&](const Glyph& g) { return g.Character == label.Call[n]; });
            // A cell is 7 x 9 pixels: the 5 x 7 glyph with a black border of one pixel. Cells
            // advance by 6, so neighbours share a border column and no ink is overwritten within a
            // callsign.
            for (std::size_t y = 0; y < 9; ++y) {
                for (std::size_t x = 0; x < 7; ++x) {
                    const std::size_t px = x0 + 6 * n + x, py = y0 + y;
                    // Text running off the right or bottom is cut there, not wrapped into the next
                    // pixel row.
                    if (px >= width || py >= height) continue;
                    // The border offsets x and y by one, so x = 1 tests bit 4 and x = 5 tests bit
                    // 0. A character the font lacks becomes a black cell.
                    const bool ink = glyph != Font.end() && x >= 1 && x <= 5 && y >= 1 && y <= 7 &&
                                     ((glyph->Rows[y - 1] >> (5 - x)) & 1U) != 0;
                    std::uint8_t* p = &rgb[3 * (py * width + px)];
                    std::memset(p, ink ? 255 : 0, 3);
                }
            }
        }
    }
    // Declared before the writer so that it outlives the libpng structure holding its address.
    std::string error;
    PngWriter w;
    w.File = std::fopen(path.c_str(), "wb");
    if (w.File == nullptr) throw ImageError(std::string("cannot write ") + path + ": " + std::strerror(errno));
    w.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, nullptr);
    if (w.Png != nullptr) w.Info = png_create_info_struct(w.Png);
    if (w.Png == nullptr || w.Info == nullptr) throw ImageError("cannot make the picture: out of memory");
    // This must come before the libpng calls below, which report failure by jumping here. Throwing
    // from this point keeps the exception from having to pass through libpng's C frames.
    if (setjmp(png_jmpbuf(w.Png)) != 0) throw ImageError("cannot write " + path + ": " + error);
    png_init_io(w.Png, w.File);
    png_set_IHDR(w.Png, w.Info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.Png, w.Info);
    for (std::size_t y = 0; y < height; ++y) png_write_row(w.Png, &rgb[3 * y * width]);
    png_write_end(w.Png, nullptr);
    // Flushing here brings out write errors, such as a full disk, while they can still be thrown;
    // the destructor ignores the result of fclose.
    if (std::fflush(w.File) != 0 || std::ferror(w.File) != 0) {
        throw ImageError(std::string("cannot write ") + path + ": " + std::strerror(errno));
    }
}

}  // namespace keylark
