// Golden pictures: a PNG file a test made compared with a committed one by PSNR, for pictures whose pixels may
// move a little with the machine's FreeType or the compiler but whose content may not change.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Psnr.h"

namespace qvtest {

// The bound: on a 560 x 520 page one field's text changed gives 32 dB, other hinting 27-31 dB and a one-pixel
// shift 14 dB, so one changed word fails.
constexpr double kGoldenPsnr = 35.0;

// Fails the test unless the picture at `made` has the golden file's size and lies within the bound of it. On
// failure the picture is kept beside the test's log (the working folder) under the golden file's name;
// QV_WRITE_GOLDEN=1 first writes it over the golden file, for a change that is meant.
inline void ExpectLikeGolden(const std::string& made, const std::string& golden)
{
    namespace fs = std::filesystem;
    if (const char* write = std::getenv("QV_WRITE_GOLDEN"); write && std::string(write) == "1")
        fs::copy_file(made, golden, fs::copy_options::overwrite_existing);
    std::vector<uint8_t> a, b;
    int wa = 0, ha = 0, wb = 0, hb = 0;
    ASSERT_TRUE(ReadPngRgb(golden, &a, &wa, &ha)) << golden;
    ASSERT_TRUE(ReadPngRgb(made, &b, &wb, &hb)) << made;
    const double psnr = wa == wb && ha == hb ? PsnrRgb(a, b, wa, {0, 0, wa, ha}) : 0;
    if (psnr >= kGoldenPsnr) return;
    const fs::path kept = fs::current_path() / fs::path(golden).filename();
    if (fs::absolute(made) != kept) fs::copy_file(made, kept, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << "a picture of " << wb << " x " << hb << " at " << psnr << " dB from the golden " << golden
                  << " (" << wa << " x " << ha << "); see " << kept.string();
}

}  // namespace qvtest
