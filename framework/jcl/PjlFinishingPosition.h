// The finishing location mapper: turns the staple and punch menus, the position features, the page
// orientation, the N-up layout and the mixed-size settings into the printer's own position keywords
// ("TOPLEFT", "LEFTDUAL", "BOTTOMQUAD", "LEFT", "TWO" ...). Job-header commands make one on the stack for
// one question and drop it; it keeps nothing but the settings source, so every question reads the
// settings afresh.
#pragma once

#include <string>

namespace Qvpf {

class IDeviceModelMgr;

class CPJLFinishingPosition {
public:
    // The manager is not owned; a null one reads no setting, so every question answers false.
    explicit CPJLFinishingPosition(IDeviceModelMgr* manager) : manager_(manager) {}
    virtual ~CPJLFinishingPosition() = default;
    CPJLFinishingPosition(const CPJLFinishingPosition&) = delete;
    CPJLFinishingPosition& operator=(const CPJLFinishingPosition&) = delete;

    // Each question empties its text first and answers true when it filled it. "NONE" (finishing off)
    // counts as an answer; the caller decides whether to write it.

    // "TWO", "THREE", "FOUR" or "COIL"; false when "PunchHoleInMenu" does not read or names no count.
    bool GetHoleCount(std::string* text);
    // "LEFT", "TOP", "BOTTOM", "RIGHT" or "NONE"; false when "PunchHoleInMenu" does not read or no
    // position follows from the settings.
    bool GetPunchLocation(std::string* text);
    // A corner, dual or quad position, or "NONE"; false when "StapleInMenu" does not read or no
    // position follows from the settings.
    bool GetStapleLocation(std::string* text);

private:
    bool Read(const char* feature, std::string* option) const;
    bool IsMixSizeOn() const;
    bool IsSecondPattern() const;
    bool IsLargeMixSize() const;
    bool IsPortraitSheet() const;
    const char* MixedSizeStaple(const std::string& count) const;
    const char* PatternStaple(const std::string& count) const;
    static const char* PlainStaple(const std::string& count, const std::string& corner, const std::string& edge,
                                   bool portrait);

    IDeviceModelMgr* manager_;
};

}  // namespace Qvpf
