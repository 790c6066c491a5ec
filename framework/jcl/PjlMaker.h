// The job-control makers: CJclMakerBase, and CPJLMaker, which builds the PJL job header and trailer of a
// job by running the header commands in their fixed emission order for the job's page description
// language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "win/types.h"

namespace Qvpf {

class IDeviceModelMgr;
class CJobInfoRecord;

class CJclMakerBase {
public:
    virtual ~CJclMakerBase() = default;
    // Append the header (trailer) to the text; the base appends nothing. Always true.
    virtual bool MakeHeader(std::string* out);
    virtual bool MakeTrailer(std::string* out);
};

// Which page description languages run an entry of the emission order.
constexpr uint8_t kPjlRunsPs = 0x1;
constexpr uint8_t kPjlRunsPcl = 0x2;
constexpr uint8_t kPjlRunsRkq = 0x4;
constexpr uint8_t kPjlRunsAll = kPjlRunsPs | kPjlRunsPcl | kPjlRunsRkq;
constexpr uint8_t kPjlRunsPclRkq = kPjlRunsPcl | kPjlRunsRkq;

struct PjlEmissionEntry {
    std::string_view className;  // the command class the factory builds
    uint8_t runs;                // kPjlRuns* mask
    bool takesBooklet = false;   // the command gets the maker's booklet value pointer
};

// The whole header in order: the head, the PostScript list, the PCL and RKQ list, the tail. Each PDL runs
// the entries whose mask holds it, in table order.
extern const PjlEmissionEntry kPjlEmissionOrder[];
extern const size_t kPjlEmissionOrderSize;

// The mask bit of a PDL code (0, 1, 2); 0 for any other code.
uint8_t PjlRunsMask(DWORD pdl);

class CPJLMaker : public CJclMakerBase {
public:
    // Neither the manager, the record nor the booklet value is owned. Reads "PDLKind" once: "PS" 0, "PCL"
    // 1, "RKQ" 2; anything else and a failed read give 0.
    CPJLMaker(IDeviceModelMgr* manager, CJobInfoRecord* record);
    CPJLMaker(IDeviceModelMgr* manager, CJobInfoRecord* record, int32_t* booklet);
    ~CPJLMaker() override = default;

    // Refreshes the constraint states, then appends every command's lines of the emission order. Entries
    // whose command this build does not have are skipped. Always true.
    bool MakeHeader(std::string* out) override;
    // The universal exit sequence and "@PJL EOJ". Always true.
    bool MakeTrailer(std::string* out) override;

    DWORD Pdl() const { return pdl_; }

private:
    // Builds, runs and appends one command; false when the factory has no such command.
    bool RunCommand(std::string_view className, bool takesBooklet, std::string* out);

    IDeviceModelMgr* manager_;
    CJobInfoRecord* record_;
    DWORD pdl_ = 0;
    int32_t* booklet_ = nullptr;
};

}  // namespace Qvpf
