// A TrueType font file built by the tests themselves, for the engine's FreeType glyph source and the PDF walker:
// two glyphs, one with a quadratic curve, and one kerning pair.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "windows.h"

namespace qvtest {

// Big-endian bytes of a font file's tables.
class FontBytes {
public:
    FontBytes& u16(int v)
    {
        b_.push_back(BYTE((v >> 8) & 0xFF));
        b_.push_back(BYTE(v & 0xFF));
        return *this;
    }
    FontBytes& u32(uint32_t v) { return u16(int(v >> 16)).u16(int(v & 0xFFFF)); }
    FontBytes& zeros(size_t n)
    {
        b_.insert(b_.end(), n, 0);
        return *this;
    }
    const std::vector<BYTE>& data() const { return b_; }

private:
    std::vector<BYTE> b_;
};

// Glyphs: 0 .notdef (empty), 1 'A' the box (100, 0)-(500, 700), 2 'O' a quadratic arch from (0, 0) over the
// control point (300, 700) to (600, 0); advances 600; the pair A-O kerns by -50; 1000 units per em. With a
// family (ASCII) the face is named: that family, style "Regular", full name the family's.
inline std::vector<BYTE> TinyTrueType(const std::string& family = {})
{
    std::map<std::string, std::vector<BYTE>> tables;
    tables["head"] = FontBytes()
                         .u32(0x00010000)
                         .u32(0x00010000)
                         .u32(0)
                         .u32(0x5F0F3CF5)
                         .u16(0)
                         .u16(1000)
                         .zeros(16)
                         .u16(0)
                         .u16(0)
                         .u16(600)
                         .u16(700)
                         .u16(0)
                         .u16(8)
                         .u16(2)
                         .u16(0)  // short loca offsets
                         .u16(0)
                         .data();
    tables["hhea"] = FontBytes()
                         .u32(0x00010000)
                         .u16(800)
                         .u16(-200)
                         .u16(0)
                         .u16(600)
                         .u16(0)
                         .u16(0)
                         .u16(600)
                         .u16(1)
                         .u16(0)
                         .u16(0)
                         .zeros(8)
                         .u16(0)
                         .u16(3)
                         .data();
    tables["maxp"] = FontBytes().u32(0x00010000).u16(3).u16(8).u16(1).u16(0).u16(0).u16(2).zeros(16).data();
    tables["hmtx"] = FontBytes().u16(600).u16(0).u16(600).u16(100).u16(600).u16(0).data();
    // Simple glyphs: contour count, box, end points, no instructions, flags, x and y deltas (16 bits each).
    FontBytes glyf;
    glyf.u16(1).u16(100).u16(0).u16(500).u16(700).u16(3).u16(0);
    std::vector<BYTE> a = glyf.data();
    for (BYTE f : {0x01, 0x01, 0x01, 0x01}) a.push_back(f);
    FontBytes coords;
    coords.u16(100).u16(400).u16(0).u16(-400);  // x: 100, 500, 500, 100
    coords.u16(0).u16(0).u16(700).u16(0);       // y: 0, 0, 700, 700
    a.insert(a.end(), coords.data().begin(), coords.data().end());
    if (a.size() % 2) a.push_back(0);
    FontBytes o;
    o.u16(1).u16(0).u16(0).u16(600).u16(700).u16(2).u16(0);
    std::vector<BYTE> arch = o.data();
    for (BYTE f : {0x01, 0x00, 0x01}) arch.push_back(f);  // on, off (the control point), on
    FontBytes archCoords;
    archCoords.u16(0).u16(300).u16(300);   // x: 0, 300, 600
    archCoords.u16(0).u16(700).u16(-700);  // y: 0, 700, 0
    arch.insert(arch.end(), archCoords.data().begin(), archCoords.data().end());
    if (arch.size() % 2) arch.push_back(0);
    std::vector<BYTE> glyfTable = a;
    glyfTable.insert(glyfTable.end(), arch.begin(), arch.end());
    tables["glyf"] = glyfTable;
    tables["loca"] = FontBytes().u16(0).u16(0).u16(int(a.size() / 2)).u16(int(glyfTable.size() / 2)).data();
    // cmap: one Windows Unicode subtable of format 4 with the segments 'A', 'O' and the closing 0xFFFF.
    FontBytes cmap;
    cmap.u16(0).u16(1).u16(3).u16(1).u32(12);
    cmap.u16(4).u16(16 + 4 * 2 * 3).u16(0).u16(6).u16(4).u16(1).u16(2);
    cmap.u16(0x41).u16(0x4F).u16(0xFFFF).u16(0);
    cmap.u16(0x41).u16(0x4F).u16(0xFFFF);
    cmap.u16((1 - 0x41) & 0xFFFF).u16((2 - 0x4F) & 0xFFFF).u16(1);
    cmap.u16(0).u16(0).u16(0);
    tables["cmap"] = cmap.data();
    tables["kern"] =
        FontBytes().u16(0).u16(1).u16(0).u16(14 + 6).u16(1).u16(1).u16(6).u16(0).u16(0).u16(1).u16(2).u16(-50).data();
    if (family.empty()) {
        tables["name"] = FontBytes().u16(0).u16(0).u16(6).data();
    } else {
        // Windows names (platform 3, Unicode BMP, US English) in UTF-16BE: 1 family, 2 style, 4 full name.
        const std::string style = "Regular";
        const std::pair<int, const std::string*> records[] = {{1, &family}, {2, &style}, {4, &family}};
        FontBytes name;
        name.u16(0).u16(3).u16(6 + 12 * 3);
        int at = 0;
        for (const auto& [id, text] : records) {
            name.u16(3).u16(1).u16(0x409).u16(id).u16(int(text->size() * 2)).u16(at);
            at += int(text->size() * 2);
        }
        for (const auto& [id, text] : records)
            for (char c : *text) name.u16(BYTE(c));
        tables["name"] = name.data();
    }

    FontBytes font;
    int n = int(tables.size());
    font.u32(0x00010000).u16(n).u16(128).u16(3).u16(n * 16 - 128);
    uint32_t offset = 12 + 16 * uint32_t(n);
    std::vector<BYTE> body;
    for (auto& [tag, data] : tables) {
        font.u32(uint32_t(BYTE(tag[0])) << 24 | uint32_t(BYTE(tag[1])) << 16 | uint32_t(BYTE(tag[2])) << 8 |
                 BYTE(tag[3]));
        font.u32(0).u32(offset + uint32_t(body.size())).u32(uint32_t(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        while (body.size() % 4) body.push_back(0);
    }
    std::vector<BYTE> out = font.data();
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace qvtest
