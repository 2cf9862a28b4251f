// Writes the fuzzer's seed files into the directory it is given: the bytes of a first start
// and each file content of the settings tests' table of file kinds.
#include "settings_bytes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using settings_bytes::Distinctive;
using settings_bytes::Encode;
using settings_bytes::FirstStartFile;
using settings_bytes::FullRing;
using settings_bytes::ShortByOne;
using Bytes = std::vector<std::uint8_t>;

struct Seed {
    const char* name;
    Bytes bytes;
};

std::vector<Seed> Seeds()
{
    // The table's empty file needs no seed: libFuzzer runs the empty input before any other.
    return {
        {"first-start", FirstStartFile()},
        {"count-only", {0x0B}},
        {"short-by-one", ShortByOne(FirstStartFile())},
        {"empty-ring-short-by-one", ShortByOne(Encode({.slots = {}}))},
        {"full-ring-short-by-one", ShortByOne(Encode(FullRing()))},
        {"longer", settings_bytes::WithTrailingBytes(FirstStartFile())},
        {"distinctive", Encode(Distinctive())},
        {"full-ring", Encode(FullRing())},
        {"empty-ring", Encode({.mirrorCursor = 0, .muted = 1, .nozzleSize = 25, .slots = {}})},
        {"custom-slot-filled-two", Encode({.customSlotFilled = 2})},
        {"current-slot-beyond-the-ring", Encode({.currentSlot = 200})},
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_seeds DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::filesystem::create_directories(directory);
    for (const Seed& seed : Seeds()) {
        std::ofstream out(directory / seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "settings_seeds: cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
