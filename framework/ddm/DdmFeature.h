// CDdmFeature: the DDMID feature map. The model description gives a feature a number with its "*DdmMap:"
// attribute; this map keeps, by number, the feature, its value kind (from "*InputType:") and its value size
// in bytes (from "*DataType:"), and turns a PickOne feature's options into numbers and back: a "PaperSize"
// option stands for its "FormID", any other option for its own "*DdmMap:".
//
// The map is built from the description the first time any operation needs it, and once only: the
// description does not change while its manager lives. It holds at most one entry per feature of the
// description, and the first feature in description order that names a number keeps it.
//
// Ownership: the manager is not owned and must outlive the map; feature names belong to the description.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/ddm/DdmAdapter.h"
#include "framework/model/IDeviceModelMgr.h"

namespace Qvpf {

class CDdmFeature {
public:
    // Reads "PDLKind" of the manager's current settings now; the map itself is built on first use.
    explicit CDdmFeature(IDeviceModelMgr* manager);
    virtual ~CDdmFeature();
    CDdmFeature(const CDdmFeature&) = delete;
    CDdmFeature& operator=(const CDdmFeature&) = delete;

    // Appends the mapped ids of that kind in ascending order; DdmValueKind_Custom takes every id.
    virtual void GetIds(std::vector<DDMID>* ids, DdmValueKind kindFilter);
    // Replaces the list with the id's values: a PickOne feature's option values in option order (options
    // without a value left out, duplicates kept; true when the options could be listed), an Integer
    // feature's "*MinValue:" and "*MaxValue:" (true only with both). false for other kinds and unknown ids.
    virtual bool GetValueList(DDMID id, std::vector<int>* values);
    // The entry of the id; false when the id is not mapped. Any output may be null.
    virtual bool GetValueInfo(DDMID id, std::string* feature, DdmValueKind* kind, DWORD* byteSize);
    // The first option, in option order, that stands for the value; false when none does.
    virtual bool GetOptionForValue(DDMID id, int value, std::string* option);
    // The value a PickOne entry's option stands for; false for other kinds and options without a value.
    virtual bool GetValueForOption(DDMID id, const std::string& option, int* value);

    // Builds the map from the description unless that was done already.
    void BuildDdmFeatureMap();

private:
    struct Entry {
        const char* feature;  // the description's text
        DdmValueKind kind;
        DWORD size;  // bytes
    };

    const Entry* Find(DDMID id);
    // The number an option of a PickOne feature stands for; false when the option has none.
    bool GetOptionDdmValue(const char* feature, const std::string& option, int* value);

    IDeviceModelMgr* manager_;
    std::map<DDMID, Entry> ids_;
    std::string pdlKind_;
    bool built_ = false;
};

}  // namespace Qvpf
