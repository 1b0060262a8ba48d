// Writes the project's example inputs into a folder: an NSF template, a save
// file, two tracker ROM images (one with an audible sample set where KEXO2NSF
// reads it, one near-silent), two DPCM samples and a sample list for DCM2KEXO,
// two recorded tones and a drum kit (a kick, a snare, a hat and a tom, each
// with its tail) for WAV2DMC.
#include <cstdio>
#include <string>

#include "fixtures.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::printf("usage: make-examples <folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";

    Bytes rom = makeRom(kExampleRomSize);
    placeSampleSet(rom, kConverterRomArea, {toneSample(1024), quietSample(256)});
    Bytes quietRom = makeRom(kExampleRomSize);
    placeSampleSet(quietRom, kConverterRomArea, {quietSample(1024), toneSample(256)});

    const struct {
        const char *name;
        Bytes bytes;
    } files[] = {
        {"ROZEZUZ.BIN", makeTemplate()},
        {"example.sav", makeSave()},
        {"kexo.nes", rom},
        {"kexo-quiet.nes", quietRom},
        {"tone.dmc", toneSample(512)},
        {"quiet.dmc", quietSample(200)},
        {"tone.wav", toneWav(0.5)},
        {"blip.wav", toneWav(0.12)},
        {"kick.wav", drumWav(Drum::kick)},
        {"snare.wav", drumWav(Drum::snare)},
        {"hat.wav", drumWav(Drum::hat)},
        {"tom.wav", drumWav(Drum::tom)},
    };
    for (const auto &file : files) {
        if (!writeBytes(folder + file.name, file.bytes)) {
            std::printf("make-examples: could not write %s%s\n", folder.c_str(), file.name);
            return 1;
        }
    }
    const std::string list = "tone.dmc\nquiet.dmc\n";
    if (!writeBytes(folder + "samples.txt", Bytes(list.begin(), list.end()))) {
        std::printf("make-examples: could not write %ssamples.txt\n", folder.c_str());
        return 1;
    }
    return 0;
}
