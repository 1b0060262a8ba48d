#include "report_json.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "../common/console_text.h"
#include "../common/platform.h"
#include "nes_output.h"
#include "shaping.h"

namespace {

// A JSON text written as it goes: one member or element to a line, indented
// by its depth, so that the report reads well and compares line by line.
class JsonText {
public:
    void open(const char *key, char bracket)
    {
        start(key);
        text_ += bracket;
        ++depth_;
        first_ = true;
    }
    void close(char bracket)
    {
        --depth_;
        if (!first_) // one with members or items closes on a line of its own; [] and {} stay whole
            text_ += '\n' + std::string(2 * depth_, ' ');
        text_ += bracket;
        first_ = false;
    }
    void string(const char *key, const std::string &value)
    {
        start(key);
        quote(value);
    }
    // A path that is empty when no such file is written: null then.
    void path(const char *key, const std::string &value)
    {
        if (value.empty())
            null(key);
        else
            string(key, value);
    }
    void number(const char *key, const char *format, double value)
    {
        start(key);
        char digits[64];
        std::snprintf(digits, sizeof digits, format, value);
        // A figure that rounds to zero is 0, without a sign.
        const bool zero = std::strspn(digits, "-0.") == std::strlen(digits);
        text_ += zero && digits[0] == '-' ? digits + 1 : digits;
    }
    void integer(const char *key, size_t value) { number(key, "%.0f", static_cast<double>(value)); }
    void boolean(const char *key, bool value)
    {
        start(key);
        text_ += value ? "true" : "false";
    }
    void null(const char *key)
    {
        start(key);
        text_ += "null";
    }
    std::string finish() { return text_ + '\n'; }

private:
    void start(const char *key)
    {
        if (depth_ > 0) {
            text_ += first_ ? "\n" : ",\n";
            text_ += std::string(2 * depth_, ' ');
        }
        first_ = false;
        if (key != nullptr) {
            quote(key);
            text_ += ": ";
        }
    }
    // Every character past ASCII, and every control character but the line
    // break (\n), as \uXXXX (UTF-16), so that the report is ASCII whatever the
    // names hold; a byte of a name that is not UTF-8
    // becomes U+FFFD.
    void quote(const std::string &value)
    {
        ConsoleText decoder;
        std::u16string units = decoder.put(value.data(), value.size());
        units += decoder.finish();
        text_ += '"';
        for (char16_t unit : units) {
            if (unit == '"' || unit == '\\') {
                text_ += '\\';
                text_ += static_cast<char>(unit);
            } else if (unit == '\n') { // a message's line break, as JSON writes it by hand
                text_ += "\\n";
            } else if (unit >= 0x20 && unit < 0x7F) {
                text_ += static_cast<char>(unit);
            } else {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
                text_ += escape;
            }
        }
        text_ += '"';
    }

    std::string text_;
    size_t depth_ = 0;
    bool first_ = true;
};

// Figures are given as the printed report gives them: rates in Hz to two
// places, levels in dB and times in ms to one, a cut's lengths in seconds to
// three.
const char kHz[] = "%.2f";
const char kDb[] = "%.1f";
const char kMs[] = "%.1f";
const char kSeconds[] = "%.3f";

void writeSample(JsonText &json, const SampleOutcome &outcome, const Options &options)
{
    const Sample &sample = *outcome.sample;
    const char *input = outcome.sound->input;
    json.open(nullptr, '{');
    json.string("sound", input);
    json.string("sample", outcome.sound->sample);
    json.path("preview", outcome.sound->preview);
    json.path("reference", outcome.sound->reference);
    json.integer("rate", static_cast<size_t>(outcome.rate));
    json.number("rateHz", kHz, kDmcRateHz[outcome.rate]);
    json.integer("steps", sample.target.size());
    json.integer("bytes", sample.bytes.size());
    json.integer("paddingBytes", sample.padding);
    const Shaping &shaping = outcome.shaping;
    if (shaping.trimmed)
        json.integer("trimmedBytes", shaping.savedBytes);
    else
        json.null("trimmedBytes");
    if (shaping.trimmed && shaping.trim.moves) {
        const auto ms = [&](size_t frames) {
            return 1000.0 * static_cast<double>(frames) / shaping.rate;
        };
        json.open("trimmedMs", '{');
        json.number("start", kMs, ms(shaping.trim.head));
        json.number("end", kMs, ms(shaping.trim.tail));
        json.number("fade", kMs, ms(shaping.trim.fade));
        json.close('}');
    } else {
        json.null("trimmedMs");
    }
    const bool cut = sample.uncut > sample.target.size();
    json.boolean("cutToOneStart", cut);
    if (cut) {
        const auto seconds = [&](size_t steps) {
            return static_cast<double>(steps) / kDmcRateHz[outcome.rate];
        };
        json.open("cutSeconds", '{');
        json.number("from", kSeconds, seconds(sample.uncut));
        json.number("to", kSeconds, seconds(sample.target.size()));
        json.number("fade", kSeconds, seconds(kCutFadeSteps));
        json.close('}');
    } else {
        json.null("cutSeconds");
    }
    json.integer("startLevel", static_cast<size_t>(options.start));
    json.integer("endLevel", static_cast<size_t>(endLevel(sample, options.start)));
    json.boolean("freeEnd", options.end == kFreeEnd);
    bool ownGain = false;
    for (const Options::SoundGain &gain : options.soundGains)
        ownGain = ownGain || gain.sound == input;
    json.number("gainDb", kDb, gainOf(options, input));
    json.boolean("ownGain", ownGain);
    if (outcome.facts.peak > 0)
        json.number("peakDbfs", kDb, peakDbfs(outcome.facts));
    else
        json.null("peakDbfs");
    const double snr = sampleSnr(sample);
    const bool measured = sample.target.size() > 2 && !std::isinf(snr);
    json.string("snr", sample.target.size() <= 2 ? "not-measured"
                       : std::isinf(snr)          ? "exact"
                                                  : "measured");
    if (measured)
        json.number("snrDb", kDb, snr);
    else
        json.null("snrDb");
    if (options.rates == RateChoice::fitEach)
        json.number("heardSnrDb", kDb, outcome.quality);
    else
        json.null("heardSnrDb");
    json.open("warnings", '[');
    if (peakDbfs(outcome.facts) < kQuietPeakDb)
        json.string(nullptr, "quiet-sound");
    if (sample.bytes.size() > kLongestPlayed)
        json.string(nullptr, "longer-than-one-start");
    json.close(']');
    json.close('}');
}

void writeKit(JsonText &json, const std::vector<SampleOutcome> &samples, const Plan &plan,
              const Options &options, const KitChoice &choice)
{
    std::vector<KitLine> lines;
    lines.reserve(samples.size());
    for (const SampleOutcome &outcome : samples)
        lines.push_back({outcome.sound->input, outcome.sound->sample.c_str(),
                         outcome.sample->bytes.size(), outcome.rate, outcome.quality,
                         outcome.shaping.savedBytes});
    const KitTotals totals = kitTotals(lines);
    json.open("kit", '{');
    json.integer("samples", lines.size());
    json.integer("bytes", totals.bytes);
    json.integer("bankBytes", kBankBytes);
    json.integer("bankSamples", kBankSampleCount);
    json.boolean("fits", totals.fits);
    json.number("gainDb", kDb, options.gainDb);
    if (options.trim)
        json.integer("trimmedBytes", totals.saved);
    else
        json.null("trimmedBytes");
    const int rate = lines.front().rate;
    json.string("rates", options.rates == RateChoice::fitKit    ? "fit"
                         : options.rates == RateChoice::fitEach ? "fit-each"
                                                                : "given");
    if (options.rates == RateChoice::fitEach)
        json.null("rate");
    else
        json.integer("rate", static_cast<size_t>(rate));
    if (options.rates == RateChoice::fitKit && rate != kFastestRate)
        json.integer("nextRateBytes", choice.nextTotal);
    else
        json.null("nextRateBytes");
    if (options.rates == RateChoice::fitKit && lines.size() > 1)
        json.string("largest", totals.largest->input);
    else
        json.null("largest");
    if (options.rates == RateChoice::fitEach) {
        double quality = 0;
        for (const KitLine &line : lines)
            quality += line.quality;
        json.number("heardSnrDb", kDb, quality);
    } else {
        json.null("heardSnrDb");
    }
    if (options.rates == RateChoice::fitEach && choice.oneRate >= 0) {
        json.integer("oneRate", static_cast<size_t>(choice.oneRate));
        json.number("oneRateHeardSnrDb", kDb, choice.oneRateQuality);
    } else {
        json.null("oneRate");
        json.null("oneRateHeardSnrDb");
    }
    json.path("list", plan.list);
    json.open("warnings", '[');
    if (!totals.fits)
        json.string(nullptr, "over-bank");
    if (totals.longer != 0)
        json.string(nullptr, "longer-than-one-start");
    json.close(']');
    json.close('}');
}

// Each refusal with its kind, the sound it is of (null for the kit's), its
// message as printed and the system's cause, its code and words, when the
// system gave one.
void writeRefusals(JsonText &json, const SoundRefusals &refusals)
{
    json.open("refusals", '[');
    for (const SoundRefusal &refused : refusals) {
        const Refusal &refusal = refused.refusal;
        json.open(nullptr, '{');
        json.string("kind", kindName(refusal.kind));
        if (refused.sound != nullptr)
            json.string("sound", refused.sound->input);
        else
            json.null("sound");
        json.string("message", refusal.message);
        if (refusal.systemError != 0) {
            json.integer("systemError", refusal.systemError);
            json.string("cause", describeSystemError(refusal.systemError));
        } else {
            json.null("systemError");
            json.null("cause");
        }
        json.close('}');
    }
    json.close(']');
}

} // namespace

std::string reportJson(const Plan &plan, const std::vector<SampleOutcome> &samples,
                       const Options &options, const KitChoice &choice)
{
    JsonText json;
    json.open(nullptr, '{');
    json.string("report", "WAV2DMC");
    json.integer("version", kReportJsonVersion);
    json.open("samples", '[');
    for (const SampleOutcome &outcome : samples)
        writeSample(json, outcome, options);
    json.close(']');
    if (plan.kit)
        writeKit(json, samples, plan, options, choice);
    else
        json.null("kit");
    writeRefusals(json, {});
    json.close('}');
    return json.finish();
}

std::string refusalReportJson(const SoundRefusals &refusals)
{
    JsonText json;
    json.open(nullptr, '{');
    json.string("report", "WAV2DMC");
    json.integer("version", kReportJsonVersion);
    json.open("samples", '[');
    json.close(']');
    json.null("kit");
    writeRefusals(json, refusals);
    json.close('}');
    return json.finish();
}
