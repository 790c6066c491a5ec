// The stored margin entries 1 to 6 (a paper size and four margins each) that the sheet checks against their
// papers when it opens.
#pragma once

#include <string>

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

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

    explicit CMargins(Qvpf::IDataMgr* dataMgr) : dataMgr_(dataMgr) {}
    virtual ~CMargins() = default;

    // The entries' store comes with the property-sheet tabs; until then every entry is "NotDefined", has no
    // margins, and resetting one changes nothing.
    virtual void GetPaperSize(std::string* paper, int /*index*/) const { *paper = "NotDefined"; }
    virtual void GetMargins(int /*index*/, MarginValues* margins) const { *margins = MarginValues{}; }
    virtual void ApplyEntry(int /*index*/) {}

private:
    [[maybe_unused]] Qvpf::IDataMgr* dataMgr_;
};

}  // namespace Qvui
