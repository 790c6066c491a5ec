// CWaterMarkPreDef: the watermarks that come with the printer, the options of the description feature
// "WaterMarkDefaultList" whose attributes give each one's settings. It reads their names once, keeps them in
// description order and writes a chosen one into the current settings; it never writes the description.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

inline constexpr char kWaterMarkDefaultList[] = "WaterMarkDefaultList";

class CWaterMarkPreDef {
public:
    // The store of the data manager's model description, made on the first call for that description (under a
    // lock, so two threads make one) and kept until the description ends: printers of two models in one process
    // each see their own definitions. Null without a data manager or description.
    static CWaterMarkPreDef* Instance(Qvpf::IDataMgr* data);

    // Reads the display names of the list feature's options: the raw "*Name:" of each, the first of a
    // duplicate winning; an option whose name cannot be read is skipped.
    CWaterMarkPreDef(Qvpf::IDataMgr* data, std::string listFeature);
    virtual ~CWaterMarkPreDef();

    // Exact, case-sensitive.
    virtual bool Contains(const std::u16string& name);
    // Writes the definition into the settings in the order of its attributes; E_FAIL, writing nothing, for a
    // name this store does not hold. Writes the settings refuse are skipped.
    virtual HRESULT Apply(Qvpf::IDataMgr* data, const std::u16string& name);
    virtual unsigned Count();
    // The same as Count: predefined watermarks never grow.
    virtual unsigned Capacity();
    virtual const std::vector<std::u16string>& GetNames();
    // The font keys of the option into a cleared LOGFONTW; a face name of 32 units or more keeps its first 31.
    virtual void ReadFont(Qvpf::IDataMgr* data, const std::string& option, LOGFONTW* font);
    // The OR of LookupConstant of the pieces between "|" characters (not trimmed; empty pieces add nothing).
    virtual int ParseFlags(const std::string& text);
    // The value of a GDI name of a LOGFONT field value (exact, case-sensitive); otherwise the text's leading
    // decimal number (white space and a sign accepted, saturating at 32 bits, 0 without a digit).
    virtual int LookupConstant(const std::string& text);
    // The option's attribute, else the "DefaultOption" of the setting the key stands for, else empty.
    virtual std::string GetAttribute(Qvpf::IDataMgr* data, const std::string& option, const std::string& key);
    // True exactly for "True".
    virtual bool GetAttributeBool(Qvpf::IDataMgr* data, const std::string& option, const std::string& key);
    // The raw, UTF-16 form of the attribute, else the default as GetAttribute finds it.
    virtual std::u16string GetAttributeWide(Qvpf::IDataMgr* data, const std::string& option, const std::string& key);
    // The leading decimal number of GetAttribute's value, as LookupConstant reads numbers.
    virtual int GetAttributeInt(Qvpf::IDataMgr* data, const std::string& option, const std::string& key);

private:
    std::string listFeature_;
    std::vector<std::u16string> names_;
    std::map<std::u16string, std::string> keywords_;
    // Description key -> the setting whose "DefaultOption" stands in for a missing key.
    std::map<std::string, std::string> keyTable_;
};

// The leading decimal number of a description text, bounded: white space and a sign are accepted, reading stops at
// the first other character, a value beyond 32 bits saturates, and no digit gives 0.
int LeadingNumber(const std::string& text);

}  // namespace Qvui
