// Writes small ICC profiles for the colour tests: matrix/TRC monitor profiles and scanner profiles with an
// 8-bit ("mft1") or 16-bit ("mft2") A2B0 table, in either connection space. Every value is big-endian.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

class IccProfileBuilder {
public:
    // sRGB's D65 colorants and white: a matrix profile that needs no adaptation.
    static constexpr double kRed[3] = {0.4124, 0.2126, 0.0193};
    static constexpr double kGreen[3] = {0.3576, 0.7152, 0.1192};
    static constexpr double kBlue[3] = {0.1805, 0.0722, 0.9505};
    static constexpr double kD65[3] = {0.9505, 1.0, 1.089};

    std::string deviceClass = "mntr";
    std::string colorSpace = "RGB ";
    std::string connectionSpace = "XYZ ";
    std::string signature = "acsp";

    void AddTag(const std::string& sig, std::vector<uint8_t> data) { tags_.emplace_back(sig, std::move(data)); }

    void AddXyz(const std::string& sig, const double v[3])
    {
        std::vector<uint8_t> d = Type("XYZ ");
        for (int i = 0; i < 3; ++i) Put32(d, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v[i] * 65536))));
        AddTag(sig, d);
    }

    // A curve of one entry: gamma in u8Fixed8 (0x0233 is 2.2).
    void AddGammaCurve(const std::string& sig, uint16_t gamma)
    {
        std::vector<uint8_t> d = Type("curv");
        Put32(d, 1);
        Put16(d, gamma);
        AddTag(sig, d);
    }

    // The seven tags of a matrix profile with the sRGB colorants and gamma 2.2; `omit` leaves one out.
    void AddSrgbMatrixTags(const std::string& omit = "")
    {
        const std::pair<const char*, const double*> xyz[] = {{"rXYZ", kRed},
                                                             {"gXYZ", kGreen},
                                                             {"bXYZ", kBlue},
                                                             {"wtpt", kD65}};
        for (const auto& [sig, v] : xyz)
            if (omit != sig) AddXyz(sig, v);
        for (const char* sig : {"rTRC", "gTRC", "bTRC"})
            if (omit != sig) AddGammaCurve(sig, 0x0233);
    }

    // An A2B0 table with identity input and output tables of two entries (16-bit) or 256 (8-bit) and a grid
    // of `grid` points per axis whose cells `cell` gives (16-bit values; the 8-bit table keeps the high byte).
    void AddLut(bool sixteenBit, int grid, const std::function<void(double, double, double, uint16_t[3])>& cell)
    {
        std::vector<uint8_t> d = Type(sixteenBit ? "mft2" : "mft1");
        d.push_back(3);
        d.push_back(3);
        d.push_back(static_cast<uint8_t>(grid));
        d.push_back(0);
        const int32_t identity[9] = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
        for (int32_t v : identity) Put32(d, static_cast<uint32_t>(v));
        auto curves = [&] {
            for (int ch = 0; ch < 3; ++ch) {
                if (sixteenBit) {
                    Put16(d, 0);
                    Put16(d, 65535);
                } else {
                    for (int i = 0; i < 256; ++i) d.push_back(static_cast<uint8_t>(i));
                }
            }
        };
        if (sixteenBit) {
            Put16(d, 2);
            Put16(d, 2);
        }
        curves();
        for (int i = 0; i < grid; ++i)
            for (int j = 0; j < grid; ++j)
                for (int l = 0; l < grid; ++l) {
                    uint16_t v[3];
                    cell(double(i) / (grid - 1), double(j) / (grid - 1), double(l) / (grid - 1), v);
                    for (uint16_t x : v) {
                        if (sixteenBit) Put16(d, x);
                        else d.push_back(static_cast<uint8_t>((x + 128) >> 8 > 255 ? 255 : (x + 128) >> 8));
                    }
                }
        curves();
        AddTag("A2B0", d);
    }

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out(128, 0);
        auto put4 = [&](size_t at, const std::string& s) {
            for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(i < s.size() ? s[i] : ' ');
        };
        put4(12, deviceClass);
        put4(16, colorSpace);
        put4(20, connectionSpace);
        put4(36, signature);
        Put32(out, static_cast<uint32_t>(tags_.size()));
        uint32_t offset = static_cast<uint32_t>(132 + 12 * tags_.size());
        for (const auto& [sig, data] : tags_) {
            out.resize(out.size() + 4);
            put4(out.size() - 4, sig);
            Put32(out, offset);
            Put32(out, static_cast<uint32_t>(data.size()));
            offset += static_cast<uint32_t>((data.size() + 3) & ~size_t{3});
        }
        for (const auto& [sig, data] : tags_) {
            out.insert(out.end(), data.begin(), data.end());
            out.resize((out.size() + 3) & ~size_t{3});
        }
        for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(out.size() >> (24 - 8 * i));
        return out;
    }

    void Write(const std::string& path) const
    {
        const std::vector<uint8_t> bytes = Bytes();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    static void Put32(std::vector<uint8_t>& d, uint32_t v)
    {
        for (int i = 3; i >= 0; --i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    static void Put16(std::vector<uint8_t>& d, uint16_t v)
    {
        d.push_back(static_cast<uint8_t>(v >> 8));
        d.push_back(static_cast<uint8_t>(v));
    }

private:
    static std::vector<uint8_t> Type(const char* sig)
    {
        std::vector<uint8_t> d(sig, sig + 4);
        d.resize(8, 0);
        return d;
    }

    std::vector<std::pair<std::string, std::vector<uint8_t>>> tags_;
};

}  // namespace qvtest
