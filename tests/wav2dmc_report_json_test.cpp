// WAV2DMC's JSON report (--report-json), run as a user's script would use
// it: read with a JSON reader of the test's own, its names and sizes are the
// files the run wrote, its figures those the printed report gives, and for
// one small kit it is the golden file kept in tests/golden/wav2dmc, byte for
// byte; a refused run writes the report alone, telling of its refusals, each
// also a golden file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// A JSON value, as far as the report needs: null, true/false, a number, a
// string (its \u escapes decoded to UTF-8), an array or an object.
struct Json {
    enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;
    std::vector<std::string> order; // the members' names as written

    const Json &operator[](const std::string &name) const
    {
        static const Json missing;
        const auto found = members.find(name);
        EXPECT_TRUE(found != members.end()) << "no member " << name;
        return found == members.end() ? missing : found->second;
    }
    bool isNull() const { return kind == Kind::null; }
};

class JsonReader {
public:
    explicit JsonReader(const std::string &text) : text_(text) {}

    bool read(Json &value)
    {
        return parse(value) && (skip(), at_ == text_.size());
    }

private:
    void skip()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }
    bool take(char c)
    {
        skip();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool word(const char *w)
    {
        const std::string s(w);
        if (text_.compare(at_, s.size(), s) != 0)
            return false;
        at_ += s.size();
        return true;
    }
    static void putUtf8(unsigned long point, std::string &out)
    {
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    bool hex4(unsigned long &unit)
    {
        if (at_ + 4 > text_.size())
            return false;
        char *end = nullptr;
        const std::string digits = text_.substr(at_, 4);
        unit = std::strtoul(digits.c_str(), &end, 16);
        at_ += 4;
        return *end == '\0';
    }
    bool string(std::string &out)
    {
        if (!take('"'))
            return false;
        while (at_ < text_.size() && text_[at_] != '"') {
            const char c = text_[at_++];
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = text_[at_++];
            if (e == 'u') {
                unsigned long unit = 0;
                if (!hex4(unit))
                    return false;
                if (unit >= 0xD800 && unit < 0xDC00) {
                    unsigned long low = 0;
                    if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                putUtf8(unit, out);
            } else {
                const std::string from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
                const size_t k = from.find(e);
                if (k == std::string::npos)
                    return false;
                out += to[k];
            }
        }
        return take('"');
    }
    bool parse(Json &value)
    {
        skip();
        if (at_ >= text_.size())
            return false;
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            value.kind = Json::Kind::object;
            if (take('}'))
                return true;
            do {
                std::string name;
                Json member;
                skip();
                if (!string(name) || !take(':') || !parse(member) || value.members.count(name))
                    return false;
                value.order.push_back(name);
                value.members[name] = member;
            } while (take(','));
            return take('}');
        }
        if (c == '[') {
            ++at_;
            value.kind = Json::Kind::array;
            if (take(']'))
                return true;
            do {
                value.items.emplace_back();
                if (!parse(value.items.back()))
                    return false;
            } while (take(','));
            return take(']');
        }
        if (c == '"') {
            value.kind = Json::Kind::string;
            return string(value.text);
        }
        if (word("null"))
            return true;
        if (word("true") || word("false")) {
            value.kind = Json::Kind::boolean;
            value.boolean = c == 't';
            return true;
        }
        static const std::regex number(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
        std::smatch found;
        const std::string rest = text_.substr(at_, 64);
        if (!std::regex_search(rest, found, number, std::regex_constants::match_continuous))
            return false;
        value.kind = Json::Kind::number;
        value.number = std::strtod(found.str().c_str(), nullptr);
        at_ += found.length();
        return true;
    }

    const std::string &text_;
    size_t at_ = 0;
};

Json parsed(const Bytes &bytes)
{
    const std::string text(bytes.begin(), bytes.end());
    Json value;
    EXPECT_TRUE(JsonReader(text).read(value)) << text;
    return value;
}

// The figure after `label` in the printed report's line that starts with it
// (the first such line from `from` on).
std::string lineAfter(const std::string &report, const std::string &label, size_t from = 0)
{
    const size_t at = report.find(label, from);
    if (at == std::string::npos)
        return "";
    const size_t end = report.find('\n', at);
    return report.substr(at + label.size(), end - at - label.size());
}

class ReportJson : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("tone.wav", toneWav(0.05));
        dir.write("kick.wav", drumWav(Drum::kick));
        dir.write("hat.wav", drumWav(Drum::hat));
        dir.write("snare.wav", drumWav(Drum::snare));
    }
    // Its report with the console's wrapping undone: these tests look for
    // whole lines (the wrapping has a test of its own).
    RunResult encode(const std::vector<std::string> &args)
    {
        RunResult result = run(Program::encoder, args, dir.path());
        result.out = unwrapped(result.out);
        return result;
    }
    // The path the build under test writes for kit/NAME.
    std::string kitPath(const std::string &name) const { return inFolder("kit", name); }

    TempDir dir;
};

// A path as the report gives it, as the test's folder reads it: a Windows
// build writes kit\\NAME.
std::string onThisSystem(std::string path)
{
    for (char &c : path)
        c = c == '\\' ? '/' : c;
    return path;
}

// Every sample the report names is a file the run wrote, of the size it
// says, and every figure it gives is the one the printed report gives.
void expectMatchesTheRun(const Json &report, const RunResult &result, const TempDir &dir)
{
    EXPECT_EQ("WAV2DMC", report["report"].text);
    EXPECT_EQ(1, report["version"].number);
    size_t block = 0; // where each sound's printed report starts
    for (const Json &sample : report["samples"].items) {
        const std::string path = sample["sample"].text;
        SCOPED_TRACE(path);
        block = result.out.find("Input: " + sample["sound"].text + ": ", block);
        ASSERT_NE(std::string::npos, block);
        EXPECT_EQ(dir.read(onThisSystem(path)).size(), sample["bytes"].number);
        EXPECT_EQ(0, static_cast<size_t>(sample["bytes"].number) % 64);
        for (const char *beside : {"preview", "reference"}) {
            if (!sample[beside].isNull()) {
                EXPECT_TRUE(dir.exists(onThisSystem(sample[beside].text))) << beside;
            }
        }
        char rate[64];
        std::snprintf(rate, sizeof rate, "%d (%.2f Hz), %d steps",
                      static_cast<int>(sample["rate"].number), sample["rateHz"].number,
                      static_cast<int>(sample["steps"].number));
        EXPECT_EQ(rate, lineAfter(result.out, "DMC rate: ", block));
        char written[128];
        std::snprintf(written, sizeof written, "%s: %d bytes, %d of them padding", path.c_str(),
                      static_cast<int>(sample["bytes"].number),
                      static_cast<int>(sample["paddingBytes"].number));
        EXPECT_EQ(0u, lineAfter(result.out, "Written: ", block).find(written));
        EXPECT_EQ(std::to_string(static_cast<int>(sample["endLevel"].number)) +
                      (sample["freeEnd"].boolean ? " (a free end)" : ""),
                  lineAfter(result.out, "Ends at level ", block));
        if (sample["snr"].text == "measured") {
            char snr[64];
            std::snprintf(snr, sizeof snr, "%.1f dB against the resampled sound",
                          sample["snrDb"].number);
            EXPECT_EQ(snr, lineAfter(result.out, "Signal-to-noise ratio: ", block));
        }
        if (!sample["trimmedMs"].isNull()) {
            char saved[64];
            std::snprintf(saved, sizeof saved, ": %d bytes saved",
                          static_cast<int>(sample["trimmedBytes"].number));
            const std::string trimmed = lineAfter(result.out, "Trimmed: ", block);
            EXPECT_EQ(trimmed.size() - std::string(saved).size(), trimmed.rfind(saved)) << trimmed;
        }
        // A cut to one start: its lengths and fade as its printed line gives
        // them, and no such line without one.
        const size_t next = result.out.find("\nInput: ", block);
        const size_t cutLine = result.out.find("\nCut to one start: ", block);
        const bool printedCut = cutLine != std::string::npos && cutLine < next;
        EXPECT_EQ(printedCut, sample["cutToOneStart"].boolean);
        EXPECT_EQ(printedCut, !sample["cutSeconds"].isNull());
        if (printedCut) {
            const Json &cut = sample["cutSeconds"];
            char from[64];
            std::snprintf(from, sizeof from, "at this rate the sound lasts %.3f s, longer than ",
                          cut["from"].number);
            char to[96];
            std::snprintf(to, sizeof to, "; it now lasts %.3f s, fading out over its last %.3f s ",
                          cut["to"].number, cut["fade"].number);
            const std::string line = lineAfter(result.out, "Cut to one start: ", block);
            EXPECT_EQ(0u, line.find(from)) << line;
            EXPECT_NE(std::string::npos, line.find(to)) << line;
            EXPECT_LT(cut["to"].number, cut["from"].number);
        }
        ++block;
    }
    EXPECT_TRUE(report["refusals"].items.empty());
    const Json &kit = report["kit"];
    if (kit.isNull())
        return;
    double total = 0;
    for (const Json &sample : report["samples"].items)
        total += sample["bytes"].number;
    EXPECT_EQ(total, kit["bytes"].number);
    EXPECT_EQ(report["samples"].items.size(), kit["samples"].number);
    EXPECT_EQ(kit["fits"].boolean, total <= kit["bankBytes"].number);
    bool overBank = false;
    for (const Json &warning : kit["warnings"].items)
        overBank = overBank || warning.text == "over-bank";
    EXPECT_EQ(!kit["fits"].boolean, overBank);
    EXPECT_EQ(!kit["fits"].boolean,
              result.out.find("\nWarning: the kit does not fit DCM2KEXO's bank") != std::string::npos);
    if (!kit["list"].isNull()) {
        // One line for each sample, in its order (a Windows build's list is a
        // Windows text file).
        std::string list;
        for (const Json &sample : report["samples"].items)
            list += sample["sample"].text + (testTarget().windows ? "\r\n" : "\n");
        const Bytes written = dir.read(kit["list"].text);
        EXPECT_EQ(list, std::string(written.begin(), written.end()));
    }
}

TEST_F(ReportJson, NamesTheFilesWrittenWithTheirSizesAndThePrintedFigures)
{
    struct Case {
        std::vector<std::string> args;
        bool kit;
    };
    const std::vector<Case> cases = {
        {{"tone.wav", "tone.dmc", "--rate", "12", "--preview", "p.wav", "--reference", "r.wav"},
         false},
        {{"tone.wav", "tone.dmc", "--no-trim", "--end", "free"}, false},
        {{"long.wav", "long.dmc", "--preview", "p.wav"}, false},
        {{"--out-dir", "kit", "--references", "long.wav", "hat.wav"}, true},
        {{"--out-dir", "kit", "--list", "kit.txt", "--previews", "--rate", "9", "kick.wav",
          "hat.wav"},
         true},
        {{"--out-dir", "kit", "--fit-each", "--references", "kick.wav", "hat.wav", "snare.wav"},
         true},
        // Over the bank: three long drums at the fastest rate, kept whole.
        {{"--out-dir", "kit", "--list", "kit.txt", "--no-trim", "--full-length", "kick.wav",
          "snare.wav", "hat.wav", "tone.wav"},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        dir.clear();
        SetUp();
        dir.write("long.wav", toneWav(1.5)); // longer than one start plays at the fastest rate
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--report-json", "report.json"});
        const RunResult result = encode(args);
        ASSERT_EQ(0, result.exitStatus) << result.out;
        const Json report = parsed(dir.read("report.json"));
        EXPECT_EQ(c.kit, !report["kit"].isNull());
        expectMatchesTheRun(report, result, dir);
        // The printed report is the same with the JSON report as without it.
        dir.clear();
        SetUp();
        dir.write("long.wav", toneWav(1.5));
        EXPECT_EQ(result.out, encode(c.args).out);
    }
}

// A report as the golden file `name` in tests/golden/wav2dmc/report/ holds
// it, byte for byte; written anew on purpose only (KEXO_UPDATE_GOLDEN=1),
// after the difference is checked. The Windows build writes kit\\NAME:
// compared as kit/NAME.
void expectGolden(const std::string &name, const Bytes &written)
{
    std::string text(written.begin(), written.end());
    for (size_t at = text.find("kit\\\\"); at != std::string::npos; at = text.find("kit\\\\", at))
        text.replace(at, 5, "kit/");
    const std::string golden = std::string(KEXO_GOLDEN_DIR) + "/report/" + name;
    if (std::getenv("KEXO_UPDATE_GOLDEN") != nullptr) {
        ASSERT_TRUE(writeBytes(golden, Bytes(text.begin(), text.end())));
    }
    Bytes expected;
    ASSERT_TRUE(readBytes(golden, expected)) << golden;
    EXPECT_EQ(std::string(expected.begin(), expected.end()), text);
}

// One small kit's report, byte for byte.
TEST_F(ReportJson, IsTheGoldenFileForOneSmallKit)
{
    dir.write("Kick é.wav", drumWav(Drum::kick));
    const RunResult result =
        encode({"--out-dir", "kit", "--list", "kit.txt", "--fit", "--previews", "--gain", "-2",
                "--gain-of", "hat.wav", "-4", "--report-json", "report.json", "Kick é.wav",
                "hat.wav"});
    ASSERT_EQ(0, result.exitStatus) << result.out;
    expectGolden("report.json", dir.read("report.json"));
}

// A run refused once its outputs are planned and checked writes its report
// and nothing else: no samples, no kit, and each refusal with its kind, its
// sound (null for the kit as a whole), its message as printed (in the
// order printed, before the kit's last line) and the system's cause.
TEST_F(ReportJson, OfARefusedRunIsWrittenAloneWithItsRefusals)
{
    struct Case {
        const char *golden;
        std::vector<std::string> args;
        std::vector<std::string> kinds; // of each refusal, in order
        bool systemCause;               // the cause is the system's words, which differ on Windows
    };
    const std::vector<Case> cases = {
        {"refused-silent.json",
         {"silent.wav", "silent.dmc", "--preview", "silent-preview.wav"},
         {"input-unusable"},
         false},
        {"refused-kit-sounds.json",
         {"--out-dir", "kit", "--list", "kit.txt", "tone.wav", "silent.wav", "missing.wav"},
         {"input-unreadable", "input-unusable"},
         true},
        // Too long for the bank even at rate 0, seen from the headers alone.
        {"refused-kit-too-long.json",
         {"--out-dir", "kit", "--fit", "--no-trim", "--full-length", "long-1.wav", "long-2.wav"},
         {"does-not-fit"},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        dir.clear();
        SetUp();
        dir.write("silent.wav", toneWav(0));
        dir.write("long-1.wav", toneWav(14));
        dir.write("long-2.wav", toneWav(14));
        const std::vector<std::string> before = dir.entries();
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--report-json", "report.json"});
        const RunResult result = encode(args);
        EXPECT_EQ(1, result.exitStatus);
        std::vector<std::string> after = before;
        after.push_back("report.json");
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, dir.entries());
        const Bytes written = dir.read("report.json");
        const Json report = parsed(written);
        EXPECT_TRUE(report["samples"].items.empty());
        EXPECT_TRUE(report["kit"].isNull());
        std::string printed;
        std::vector<std::string> kinds;
        for (const Json &refusal : report["refusals"].items) {
            printed += refusal["message"].text;
            kinds.push_back(refusal["kind"].text);
            EXPECT_EQ(refusal["systemError"].isNull(), refusal["cause"].isNull());
        }
        EXPECT_EQ(c.kinds, kinds);
        EXPECT_EQ(0u, result.out.find(printed)) << result.out;
        if (c.kinds.size() > 1) {
            EXPECT_EQ(printed + "Only the report report.json was written: 2 of 3 sounds were "
                                "refused.\n\n",
                      result.out);
        }
        if (!c.systemCause || !testTarget().windows)
            expectGolden(c.golden, written);
        // Without the report, the run prints the same refusals and writes
        // nothing.
        dir.clear();
        SetUp();
        dir.write("silent.wav", toneWav(0));
        dir.write("long-1.wav", toneWav(14));
        dir.write("long-2.wav", toneWav(14));
        const RunResult alone = encode(c.args);
        EXPECT_EQ(1, alone.exitStatus);
        EXPECT_EQ(before, dir.entries());
        EXPECT_EQ(0u, alone.out.find(printed)) << alone.out;
    }
}

// The report is planned with the run's other outputs: one that would be
// written over another output or a sound is refused before any work, it is
// written beside them however their folder is spelled, and a run that fails
// writes none of it.
TEST_F(ReportJson, IsPlannedAndWrittenWithTheOtherOutputs)
{
    RunResult result = encode({"tone.wav", "tone.dmc", "--report-json", "tone.dmc"});
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ("\nError, the sample tone.dmc and the report tone.dmc are the same file: one would "
              "be written over the other.\n\n",
              result.out);
    result = encode({"tone.wav", "tone.dmc", "--report-json", "tone.wav"});
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ("\nError, the report tone.wav and the sound tone.wav are the same file: writing it "
              "would destroy the sound.\n\n",
              result.out);
    // One folder named two ways ("./" and none) holds the record of the
    // run's moves once.
    result = encode({"tone.wav", "./tone.dmc", "--report-json", "report.json"});
    EXPECT_EQ(0, result.exitStatus) << result.out;
    EXPECT_EQ((std::vector<std::string>{"hat.wav", "kick.wav", "report.json", "snare.wav",
                                         "tone.dmc", "tone.wav"}),
              dir.entries());
    // A run refused before its outputs are checked writes no report: it
    // could be any file.
    dir.clear();
    SetUp();
    result = encode({"tone.wav", "tone.dmc", "--start", "200", "--report-json", "report.json"});
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_FALSE(dir.exists("report.json"));
    // A run that fails as it writes (the report's folder is missing)
    // writes none of its files.
    result = encode({"tone.wav", "tone.dmc", "--report-json", "missing/report.json"});
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_FALSE(dir.exists("tone.dmc"));
    EXPECT_FALSE(dir.exists("missing"));
}

} // namespace
