/*
 * Turns one skimmer event into one output line, or into an empty string where the chosen format
 * leaves that kind out. FormatEvent picks the line builder from the settings; the text and spot
 * builders take their clock fields from TimeOf, while the JSON one writes the plain seconds into
 * the input. All three assemble their fields through Printf, and nothing carries over from one
 * event to the next.
 */
#include "event_format.h"

#include <cmath>
#include <cstdio>

namespace keylark::skim {

namespace {

// Hours, minutes, seconds of the day: from the wall clock, or into the input.
struct TimeOfDay {
    int Hours = 0, Minutes = 0;
    double Seconds = 0.0;
};

TimeOfDay TimeOf(double seconds, const FormatSettings& s) {
    TimeOfDay t;
    if (s.Clock) {
        // Floor rather than a bare cast keeps the fraction added back below from going negative:
        // -0.25 gives a whole of -1 and a fraction of 0.75.
        const auto whole = static_cast<std::time_t>(std::floor(seconds));
        const std::time_t at = s.StartTime + whole;
        std::tm utc{};
        utc = *std::gmtime(&at);  // the formatting runs on one thread
        t.Hours = utc.tm_hour;
        t.Minutes = utc.tm_min;
        t.Seconds = utc.tm_sec + (seconds - static_cast<double>(whole));
        return t;
    }
    const double clamped = std::max(seconds, 0.0);
    // Cut to whole tenths before the split, so that rounding in the output cannot show 60.0
    // seconds: 59.97 gives 599 tenths, printed as 59.9 in minute 0.
    const auto tenths = static_cast<long long>(std::floor(clamped * 10.0));
    t.Hours = static_cast<int>(tenths / 36000);
    t.Minutes = static_cast<int>(tenths / 600 % 60);
    t.Seconds = static_cast<double>(tenths % 600) / 10.0;
    return t;
}

std::string Printf(const char* format, auto... values) {
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    // snprintf returns the length the full text would have had, so it is capped at the 511
    // characters the buffer can hold.
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            out += Printf("\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string TextLine(const SkimEvent& e, const FormatSettings& s) {
    const TimeOfDay t = TimeOf(e.TimeSeconds, s);
    std::string_view text = e.Text;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const std::string frequency = s.Plan.Known ? Printf("%9.2f", s.Plan.RadioKhz(e.FrequencyHz))
                                               : Printf("%6.0f Hz", e.FrequencyHz);
    return Printf("%02d:%02d:%04.1f%s  %s  %2.0f WPM  %3.0f dB  %.*s\n", t.Hours, t.Minutes, t.Seconds,
                  s.Clock ? "Z" : "", frequency.c_str(), e.WordsPerMinute, e.SignalToNoiseDb,
                  static_cast<int>(text.size()), text.data());
}

std::string SpotLine(const SkimEvent& e, const FormatSettings& s) {
    const TimeOfDay t = TimeOf(e.TimeSeconds, s);
    const std::string head = "DX de " + s.Spotter + ":";
    // The precisions bound the reading, as a string_view need not end in a null. Hours wrap at a
    // day, so 25 hours into the input prints as 01.
    return Printf("%-17s %8.1f  %-10.*s CW  %3.0f dB  %2.0f WPM  %.*s  %02d%02dZ\n", head.c_str(),
                  s.Plan.Known ? s.Plan.RadioKhz(e.FrequencyHz) : e.FrequencyHz / 1000.0,
                  static_cast<int>(e.Text.size()), e.Text.data(), e.SignalToNoiseDb, e.WordsPerMinute,
                  static_cast<int>(e.Context.size()), e.Context.data(), t.Hours % 24, t.Minutes);
}

std::string JsonLine(const SkimEvent& e, const FormatSettings& s) {
    // Indexed by the value of SkimEventKind, so the order here must follow the enum's.
    static constexpr const char* Names[] = {"found", "text", "spot", "lost", "line"};
    std::string line = Printf("{\"event\":\"%s\",\"channel\":%d,\"time\":%.3f,\"frequency_hz\":%.1f",
                              Names[static_cast<int>(e.Kind)], e.Channel, e.TimeSeconds, e.FrequencyHz);
    if (s.Plan.Known) line += Printf(",\"frequency_khz\":%.3f", s.Plan.RadioKhz(e.FrequencyHz));
    line += Printf(",\"wpm\":%.1f,\"snr_db\":%.1f", e.WordsPerMinute, e.SignalToNoiseDb);
    if (e.Kind == SkimEventKind::Text) {
        // Joined on outside Printf, whose length cap could otherwise cut off the closing quote.
        line += ",\"text\":" + JsonString(e.Text);
        if (e.Partial) line += ",\"partial\":true";
    }
    if (e.Kind == SkimEventKind::Spot) {
        line += ",\"call\":" + JsonString(e.Text) + ",\"context\":" + JsonString(e.Context);
    }
    return line + "}\n";
}

}  // namespace

std::string FormatEvent(const SkimEvent& event, const FormatSettings& settings) {
    switch (settings.Format) {
        case EventFormat::Text:
            return event.Kind == SkimEventKind::Line ? TextLine(event, settings) : std::string();
        case EventFormat::Spots:
            return event.Kind == SkimEventKind::Spot ? SpotLine(event, settings) : std::string();
        case EventFormat::Jsonl:
            // The stretches carry the same text, sooner.
            return event.Kind == SkimEventKind::Line ? std::string() : JsonLine(event, settings);
    }
    return {};
}

}  // namespace keylark::skim
