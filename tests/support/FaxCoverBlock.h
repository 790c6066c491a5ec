// The fax cover block of the tests and benchmarks, as the direct-fax handler keeps it: the header, then the strings
// its pointers point to.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ui/docevents/FaxCoverSheetData.h"

namespace qvtest {

// Builds a cover block as the handler keeps it: the header, then the strings its pointers point to.
class CoverBlock {
public:
    // The setters end in a comma expression that yields the builder, so calls chain. They only
    // collect values; the block is laid out by Build.
    CoverBlock& Paper(uint8_t kind) { return header_.paperKind = kind, *this; }
    CoverBlock& Sender(std::vector<std::u16string> lines) { return sender_ = std::move(lines), *this; }
    CoverBlock& List(std::vector<std::u16string> entries)
    {
        // Whichever of List and Single runs last decides recipientKind, but both texts are kept
        // and written.
        return list_ = std::move(entries), header_.recipientKind = 1, *this;
    }
    CoverBlock& Single(std::u16string name) { return single_ = std::move(name), header_.recipientKind = 2, *this; }
    CoverBlock& Message(std::u16string text) { return message_ = std::move(text), *this; }

    Qvui::FaxCoverSheetHolder Build()
    {
        std::vector<std::u16string> strings;
        std::u16string list;
        // Each entry ends in a zero and one more zero closes the list: "A", "B" become A 0 B 0 0,
        // five units.
        for (const auto& e : list_) list += e + u'\0';
        list += u'\0';
        // This order has to match the at[] indexes used below: list, single, message, then five
        // sender lines, eight in all.
        strings = {list, single_ + u'\0', message_ + u'\0'};
        // Missing sender lines become empty strings and lines past the fifth are dropped.
        for (size_t i = 0; i < 5; ++i) strings.push_back((i < sender_.size() ? sender_[i] : u"") + u'\0');
        size_t units = 0;
        for (const auto& s : strings) units += s.size();
        // Rounds up to whole 8-byte words, which also align the header: 42 bytes give (42 + 7) / 8
        // = 6 words.
        storage_.assign((sizeof(Qvui::FaxCoverSheetData) + units * 2 + 7) / 8, 0);
        auto* base = reinterpret_cast<unsigned char*>(storage_.data());
        auto* text = reinterpret_cast<char16_t*>(base + sizeof(Qvui::FaxCoverSheetData));
        const char16_t* at[8];
        for (size_t i = 0; i < strings.size(); ++i) {
            at[i] = text;
            std::memcpy(text, strings[i].data(), strings[i].size() * 2);
            text += strings[i].size();
        }
        // The pointers go into a copy, so header_ keeps only the chosen settings and Build can run
        // again. A new Build reuses storage_, so earlier blocks no longer hold.
        Qvui::FaxCoverSheetData d = header_;
        d.wanted = 1;
        d.senderWanted = 1;
        d.recipientList = at[0];
        d.singleRecipient = at[1];
        d.message = at[2];
        d.senderLine1 = at[3];
        d.senderLine2 = at[4];
        d.senderLine3 = at[5];
        d.senderLine4 = at[6];
        d.senderLine5 = at[7];
        std::memcpy(base, &d, sizeof d);
        // The length covers the bytes used, without the rounding at the end.
        return {reinterpret_cast<Qvui::FaxCoverSheetData*>(base),
                size_t(reinterpret_cast<unsigned char*>(text) - base)};
    }
    // Meaningful only after Build, since storage_ is empty before it.
    Qvui::FaxCoverSheetData* Header() { return reinterpret_cast<Qvui::FaxCoverSheetData*>(storage_.data()); }

private:
    Qvui::FaxCoverSheetData header_{};
    std::vector<std::u16string> sender_;
    std::vector<std::u16string> list_;
    std::u16string single_, message_;
    std::vector<uint64_t> storage_;
};

}  // namespace qvtest
