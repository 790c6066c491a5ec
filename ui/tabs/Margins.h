// The stored margin entries: entries 1 to 6 pair a paper size with four margins, entry 7 holds the margins of
// every other paper. A CMargins is a snapshot of these settings, taken when it is made.
#pragma once

#include <map>
#include <string>

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

// Margins in tenths of a millimetre.
struct MarginValues {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CMargins {
public:
    static constexpr int kFirstEntry = 1;
    static constexpr int kLastEntry = 6;
    // The margins of every paper without an entry of its own; its paper-size name is "dummy".
    static constexpr int kDefaultEntry = 7;

    // Reads the seven records ("MarginsEntryN_PaperSize", "_Left", "_Right", "_Top", "_Bottom" for N = 1 to 6,
    // "Margins_Left" … "Margins_Bottom" for entry 7). A setting that cannot be read leaves its field empty or 0.
    // The data manager is not owned.
    explicit CMargins(Qvpf::IDataMgr* dataMgr);
    virtual ~CMargins() = default;

    // The paper-size option name of the record; false with an empty name for an index outside 1 to 7.
    virtual bool GetPaperSize(std::string* paper, int index) const;
    // The four margins of the record; false with zero margins for an index outside 1 to 7.
    virtual bool GetMargins(int index, MarginValues* margins) const;
    // Resets the four margin settings of entry 1 to 6, or of the default set for any index above 6, to their
    // "DefaultOption"s. The snapshot keeps the values it read.
    virtual void ApplyEntry(int index);

private:
    struct Entry {
        std::string paperSize;
        MarginValues margins;
    };

    Qvpf::IDataMgr* dataMgr_;
    std::map<int, Entry> entries_;
};

}  // namespace Qvui
