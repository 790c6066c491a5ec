// A small reader of a printer's binary render description (".ddd" with its companion ".cdd"): the paper records
// that give a paper code's sheet size, and the device-font records that name a resident font's faces. Both
// files come from outside: every offset and length is checked against the file, and an unreadable record is
// simply not found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/rkq/Raster.h"

namespace qvrkq {

class RenderDescription {
public:
    // The bytes of the two files; the .cdd may be empty when no record lies in it.
    RenderDescription(std::vector<uint8_t> ddd, std::vector<uint8_t> cdd) : ddd_(std::move(ddd)), cdd_(std::move(cdd))
    {
    }

    // The sheet size of the paper whose device paper code (the low byte of its code 1) is `code`: the first
    // pair of its size pair 1, in tenths of a millimetre.
    std::optional<SheetSize> PaperSize(uint8_t code) const;

    // The first face name of the device font whose font number matches the font code of "DA" (the code's
    // style bits 0, 3 and 4-7 left out); empty when there is none.
    std::string FontFace(int code) const;

private:
    struct Entry {
        const std::vector<uint8_t>* file;
        uint16_t id;
        uint32_t offset;
    };
    std::vector<Entry> Entries(unsigned type) const;
    std::optional<Entry> FindById(unsigned type, uint16_t id) const;

    std::vector<uint8_t> ddd_, cdd_;
};

}  // namespace qvrkq
