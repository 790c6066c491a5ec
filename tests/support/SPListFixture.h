// The special-pages list under test: a control data manager over a map model that also keeps binary settings,
// with the special-pages features of a small description: option codes ("*Value:"), the page-list features'
// limits, description strings and the cover printing defaults.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ControlFixture.h"
#include "ui/specialpages/SP_CoverElement.h"
#include "ui/specialpages/SP_ExceptionElement.h"
#include "ui/specialpages/SP_InsertElement.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"

namespace qvtest {

// Binary settings live in a map of this class, apart from the base's own options. The using lines
// make the base's GetOption and SetOption overloads callable on this class from outside.
class SpecialPagesDataMgr : public ControlDataMgr {
public:
    using ControlDataMgr::ControlDataMgr;
    using ControlDataMgr::GetOption;
    using ControlDataMgr::SetOption;

    // The size query and fill of a binary setting; a read fails while failBinaryRead is set.
    HRESULT GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* length) override
    {
        auto it = binaries.find(feature);
        // An unknown feature, the switched-on failure and a null length all end here with the same
        // code, before *length is written.
        if (failBinaryRead || it == binaries.end() || !length) return E_FAIL;
        const DWORD size = static_cast<DWORD>(it->second.size());
        // A null or short buffer only learns the size, so a read takes two calls: with 12 bytes
        // stored, a null buffer sets *length to 12, and a second call with room for 12 copies
        // them.
        if (!buffer || *length < size) {
            *length = size;
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        }
        std::copy(it->second.begin(), it->second.end(), buffer);
        *length = size;
        // Counts completed copies; size queries and failed reads leave it alone.
        ++binaryReads;
        return S_OK;
    }
    HRESULT SetOptionBinary(const std::string& feature, const BYTE* bytes, DWORD count) override
    {
        // The new bytes replace the old value whole, so a shorter one leaves no tail. A count of 0
        // still leaves an entry, which a read finds with size 0.
        binaries[feature].assign(bytes, bytes + count);
        return S_OK;
    }

    std::map<std::string, std::vector<BYTE>> binaries;
    // Fails size queries as well as fills; writes still go through.
    bool failBinaryRead = false;
    int binaryReads = 0;
};

// Option codes: the options of each feature get the values given, in order.
class SpecialPagesTest : public RootedTest {
protected:
    void SetUp() override
    {
        Feature("CoverOptions", {"None", "FrontOnly", "BackOnly", "Both", "BothDifferent"}, {0, 1, 2, 3, 4});
        // Code and position differ in this feature: A4 is at index 0 with code 1, SpecifySize at
        // index 3 with code 40000. Code that mixes up the two gets a wrong result here.
        Feature("SPPaperSize", {"A4", "A3", "Letter", "SpecifySize"}, {1, 2, 3, 40000});
        Feature("SPPaperSize2nd", {"A4", "A3", "Letter", "SpecifySize"}, {1, 2, 3, 40000});
        Feature("SPPaperColor", {"White", "Blue", "CustomColor1"}, {0, 1, 2});
        Feature("SPPaperColor2nd", {"White", "Blue", "CustomColor1"}, {0, 1, 2});
        Feature("SPPaperType", {"Plain", "Thick", "Tab2", "CustomType1"}, {0, 1, 2, 3});
        Feature("SPPaperType2nd", {"Plain", "Thick", "Tab2", "CustomType1"}, {0, 1, 2, 3});
        Feature("CoverPrintingOptions", {"NoPrint", "PrintFront", "PrintBoth"}, {0, 1, 2});
        Feature("BackCoverPrintingOptions", {"NoPrint", "PrintFront", "PrintBoth"}, {0, 1, 2});
        Feature("InsertOptions", {"After", "Before"}, {0, 1});
        Feature("ExceptionDuplex", {"None", "Simplex", "Duplex"}, {0, 1, 2});
        Feature("SPTray8Inserter", {"Off", "On"}, {0, 1});
        Feature("SPTray8Inserter2nd", {"Off", "On"}, {0, 1});
        Feature("Units", {"Millimeter", "Inches", "Point"}, {0, 1, 2});
        // These go straight to the model, so their Off and On carry no "*Value:" code.
        for (const char* name :
             {"SPPaperSizeNoChange", "SPPaperColorNoChange", "SPPaperTypeNoChange", "ExceptionDuplexNoChange"})
            model_.AddFeature(name, {"Off", "On"});
        for (const char* name : {"InsertQuantity", "SPCustomPageLength", "SPCustomPageWidth", "SPCustomPageLength2nd",
                                 "SPCustomPageWidth2nd", "NumberInSequence"})
            model_.AddTextFeature(name);
        for (const char* name :
             {"InsertPages", "ExceptionPages", "DecimalComma", "Parentheses_Left", "Parentheses_Right"})
            model_.AddTextFeature(name);
        model_.AddFeature("SpecialPagesSummary", {});
        // The limits are kept as text, as the option codes are: page numbers from "1" to "999".
        for (const char* name : {"InsertPages", "ExceptionPages"}) {
            data_.featureValues[{name, "*MaxValue:"}] = {"999"};
            data_.featureValues[{name, "*MinValue:"}] = {"1"};
        }
        model_.featureAttributes[{"CoverPrintingOptions", "DefaultOption"}] = "PrintFront";
        model_.featureAttributes[{"BackCoverPrintingOptions", "DefaultOption"}] = "NoPrint";
        data_.SetOption("InsertQuantity", 1);
        // Lengths are in tenths of a millimetre: 2970 by 2100 is the 297 x 210 mm of A4, matching
        // the element makers below.
        data_.SetOption("SPCustomPageLength", 2970);
        data_.SetOption("SPCustomPageWidth", 2100);
        data_.SetOption("SPCustomPageLength2nd", 2970);
        data_.SetOption("SPCustomPageWidth2nd", 2100);
        data_.SetOption("NumberInSequence", 1);
        data_.SetOption("DecimalComma", std::u16string(u"."));
        // The parentheses are given as display names of their features, not as option values.
        data_.displayNames["Parentheses_Left"] = u"(";
        data_.displayNames["Parentheses_Right"] = u")";
        // Assigning replaces the whole table. The trailing spaces in "Sheets: ", "Custom " and
        // "Own " are part of the strings, so expected texts must include them.
        data_.descriptions = {{54435, u"Front"},  {54436, u"Back"},  {54437, u"Cover"},   {54438, u"Sheets: "},
                              {54439, u"Insert"}, {54440, u"Pages"}, {54444, u"Custom "}, {54445, u"Own "}};
    }
    // Pairs options and values by position and stops at the shorter list: an option beyond the
    // last value is in the model but has no code. In CoverOptions, "Both" at index 3 gets "3".
    void Feature(const std::string& name, const std::vector<std::string>& options, const std::vector<int>& values)
    {
        model_.AddFeature(name, options);
        for (size_t i = 0; i < options.size() && i < values.size(); ++i)
            data_.optionValues[{name, options[i], "*Value:"}] = {std::to_string(values[i])};
    }
    void Set(const char* feature, const std::string& option) { data_.SetOption(feature, option); }
    // A plain number, 0 included, picks this overload, while a quoted literal picks the one for
    // option names.
    void Set(const char* feature, int value) { data_.SetOption(feature, value); }
    void SetText(const char* feature, const std::u16string& text) { data_.SetOption(feature, text); }
    // The result code is dropped, so a read that leaves the value untouched shows as an empty
    // string.
    std::string Get(const char* feature)
    {
        std::string value;
        data_.GetOption(feature, &value);
        return value;
    }

    // Must stay declared before data_, which takes its address: it is then built first and
    // destroyed last.
    MapDeviceModelMgr model_;
    SpecialPagesDataMgr data_{&model_};
};

// Element makers with the fixture's paper: A4, White, Plain, millimetres, 210 x 297 mm.
inline std::unique_ptr<Qvui::CSPElement> Cover(int kind, const std::string& option = "Both",
                                               const std::string& size = "A4", int state = 0)
{
    return std::make_unique<Qvui::CSP_CoverElement>(option, size, "White", "Plain", "PrintFront", "Off", "Millimeter",
                                                    2970, 2100, kind, state);
}
// The page decides the position option: Insert(0) is "Before", while Insert(5) is "After" page 5.
inline std::unique_ptr<Qvui::CSPElement> Insert(int page, int quantity = 1, int state = 0)
{
    return std::make_unique<Qvui::CSP_InsertElement>(page == 0 ? "Before" : "After", "A4", "White", "Plain", "Off",
                                                     "Millimeter", quantity, page, 2970, 2100, state);
}
inline std::unique_ptr<Qvui::CSPElement> Exception(int first, int last, const std::string& size = "A4", int state = 0)
{
    // Here the state comes before the page range, while the other two makers pass it last. These
    // are neighbouring ints, so a swapped pair would still compile.
    return std::make_unique<Qvui::CSP_ExceptionElement>(size, "White", "Plain", "Millimeter", 2970, 2100, state,
                                                        "None", first, last);
}

}  // namespace qvtest
