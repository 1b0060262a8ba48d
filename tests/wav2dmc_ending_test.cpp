// How WAV2DMC's samples end as the console plays them, judged on the bytes
// of the .dmc files through the model of the console in dmc_model.h: what
// the tracker plays after the sound, padding included, and the fade of a
// sound cut to one start.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>


#include <gtest/gtest.h>

#include "dmc_model.h"
#include "test_support.h"

namespace {

using dmc_model::consoleOutput;
using dmc_model::counterPath;
using dmc_model::figureAfter;
using dmc_model::loudestDb;
using dmc_model::outputAt;

// A cymbal: differenced noise (its energy high, as a cymbal's is) decaying
// with `decay` seconds after 10 ms of a recording's faint floor: a closed
// hat, an open one or a crash by its decay.
std::vector<double> cymbal(double seconds, double decay, uint32_t seed)
{
    uint32_t state = seed;
    const auto noise = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1;
    };
    std::vector<double> samples(static_cast<size_t>(seconds * 44100));
    double previous = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double floor = 0.0005 * noise();
        const double white = noise();
        const double t = (static_cast<double>(i) - 441) / 44100;
        samples[i] = floor + (t < 0 ? 0.0 : 0.8 * std::exp(-t / decay) * (white - previous) / 2);
        previous = white;
    }
    return samples;
}

// A kick: a falling sine that rings down, with a click of noise.
std::vector<double> kick()
{
    uint32_t state = 5;
    std::vector<double> samples(static_cast<size_t>(0.8 * 44100));
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        state = state * 1103515245u + 12345u;
        const double t = static_cast<double>(i) / 44100;
        phase += 2 * M_PI * (50 + 110 * std::exp(-t / 0.03)) / 44100;
        samples[i] = 0.9 * std::exp(-t / 0.2) * std::sin(phase) +
                     0.1 * std::exp(-t / 0.01) * (static_cast<double>(state >> 8) / 8388608.0 - 1);
    }
    return samples;
}

struct Played {
    std::vector<double> out;  // the console's output, the whole file played
    size_t soundEnd = 0;      // the output sample where the sound's steps end
    std::string report;
};

// A run of WAV2DMC on `sound` with `options`, and its sample as the console
// plays it from level 64, every byte of it.
Played play(const TempDir &dir, const std::string &sound, int rate,
            const std::vector<std::string> &options = {})
{
    std::vector<std::string> args = {sound, "out.dmc", "--rate", std::to_string(rate)};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult result = run(Program::encoder, args, dir.path());
    EXPECT_EQ(0, result.exitStatus) << result.out;
    Played played;
    played.report = unwrapped(result.out);
    const Bytes dmc = dir.read("out.dmc");
    const double steps = figureAfter(played.report, "Hz), ");
    EXPECT_GE(steps, 1) << played.report;
    played.out = consoleOutput(counterPath(dmc, 64, dmc.size() * 8), 64, rate);
    played.soundEnd = outputAt(static_cast<size_t>(std::max(0.0, steps)), rate);
    return played;
}

} // namespace

// What the tracker plays after the sound, to the end of the padding, is
// quiet as the console plays it: against the sound's loudest 50 ms its own
// loudest 50 ms (all of it, when it lasts less) is 30 dB or more under for
// nearly all samples and never within 20 dB, for a kick, a closed hat, an
// open hat and a crash, at slow and fast rates.
TEST(Wav2DmcEnding, WhatPlaysAfterTheSoundIsQuiet)
{
    TempDir dir;
    dir.write("kick.wav", monoWav(kick()));
    dir.write("closed.wav", monoWav(cymbal(0.3, 0.03, 7)));
    dir.write("open.wav", monoWav(cymbal(1.0, 0.18, 11)));
    dir.write("crash.wav", monoWav(cymbal(3.0, 1.1, 13)));
    int samples = 0;
    int quiet = 0;
    for (const char *sound : {"kick.wav", "closed.wav", "open.wav", "crash.wav"}) {
        for (int rate : {0, 4, 9, 15}) {
            SCOPED_TRACE(std::string(sound) + " at rate " + std::to_string(rate));
            const Played played = play(dir, sound, rate);
            const double loudest = loudestDb(played.out, 0, played.soundEnd);
            const double after = loudestDb(played.out, played.soundEnd, played.out.size());
            std::printf("%s at rate %d: %.1f ms after the sound, %.1f dB under its loudest 50 ms\n",
                        sound, rate, (played.out.size() - played.soundEnd) / 44.1,
                        loudest - after);
            EXPECT_GE(loudest - after, 20) << played.report;
            quiet += loudest - after >= 30 ? 1 : 0;
            ++samples;
        }
    }
    EXPECT_GE(quiet, samples - 1) << "of " << samples << " samples";
}
