// The check of a poster on the printer's own page-description language: whether the zoomed printable area of the
// document paper fits the grid of output sheets the poster mode describes, and, when it is too large or so small
// that a whole row and column of sheets would stay empty, a warning that names the settings involved. It only
// warns; no setting changes.
//
// A checker serves one check: construct, Init, Check, destroy.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CCstPosterChecker {
public:
    // What Evaluate answers.
    enum Verdict : int { kFits = 1, kCannotEvaluate = 2, kTooLarge = 3, kTooSmall = 4 };

    // Neither is owned; the owner window of the messages may be null.
    CCstPosterChecker(Qvpf::IDataMgr* dataMgr, HWND owner) : dataMgr_(dataMgr), owner_(owner) {}
    virtual ~CCstPosterChecker() = default;
    CCstPosterChecker(const CCstPosterChecker&) = delete;
    CCstPosterChecker& operator=(const CCstPosterChecker&) = delete;

    // Records the six watched values, the changed feature taking its new value; true. Records nothing (and
    // answers true) when "PDLKind" is not "RKQ". False at the first value that cannot be read; the entries after
    // it stay empty. The opening of the document sheet is the feature "DocProp" with the value "OPEN".
    bool Init(const std::string& feature, const std::string& value);
    // kFits, kCannotEvaluate, kTooLarge or kTooSmall over the recorded values. The products are taken in 64
    // bits, so a large sheet at a large zoom is not taken for a small one.
    int Evaluate();
    // Evaluates and shows the matching warning: 34 or 35 for the opening, else 25 (4129/4132) or 26, listing
    // the recorded settings but "PageLayout" and the changed feature. The answer is not used.
    void Check(const std::string& feature, const std::string& value);
    // The recorded value of the first pending entry of that name; "" when there is none.
    std::string GetRecordedValue(const std::string& feature) const;
    // The printable width and length of the paper option; false when no paper information results.
    bool GetPrintableSize(const std::string& paper, int32_t* width, int32_t* length) const;

private:
    struct Entry {
        std::string feature;
        std::string value;
    };

    Qvpf::IDataMgr* dataMgr_;
    bool opening_ = false;
    std::array<Entry, 6> entries_;
    // Indices into entries_ of the settings a message names, in the watched order.
    std::vector<size_t> pending_;
    HWND owner_;
};

}  // namespace Qvui
