// The core's model of a printer as read from its description file (GPD or PPD): features with their options,
// display names, defaults, constraints and the attributes that the helpers answer. Read-only once built; the
// helpers and the DEVMODE code share one model per created core.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qvplatform/PrintCore.h"
#include "win/types.h"

namespace qvp::printcore {

// A description file that cannot be used: the text names the file, the line and the problem.
class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The public DEVMODE field that a feature keeps in step with its option.
enum class PublicField { None, PaperSize, Orientation, Duplex, DefaultSource, PrintQuality, Color, MediaType, Collate };

struct CoreOption {
    std::string keyword;
    std::u16string displayName;
    std::map<std::string, std::string> keys;  // the description's entries of this option, by bare keyword
    bool hasPublic = false;                     // the option has a value for its feature's public field
    long publicValue = 0;                       // that value
    long publicValue2 = 0;                      // dmYResolution for Resolution options
    // Paper options: size and printable area in microns, area as left, top, right, bottom measured up from
    // the lower paper edge. hasPaper false for options without a size (custom size).
    bool hasPaper = false;
    SIZE paper{0, 0};
    RECT imageable{0, 0, 0, 0};
};

struct CoreFeature {
    std::string keyword;
    std::u16string displayName;
    std::vector<CoreOption> options;
    std::vector<const char*> optionList;  // keywords of options, handed out by EnumOptions
    size_t defaultIndex = 0;
    // A value feature takes a decimal number as its option instead of one of a list ("%PSMemory").
    bool valueFeature = false;
    DWORD defaultValue = 0, minValue = 0, maxValue = 0;
    std::string group;      // the PPD group ("InstallableOptions" for installable options)
    std::string uiType;     // "PickOne", "Boolean", "PickMany"
    std::string order;      // PPD order dependency, as text
    std::map<std::string, std::string> keys;  // the description's entries of this feature, by bare keyword
    PublicField field = PublicField::None;
    bool synthetic = false;  // one of the PostScript core's own "%" features
    int FindOption(std::string_view keyword) const;
};

// One constraint: option o1 of feature f1 rules out option o2 of feature f2 (and the other way round). An
// option index of -1 stands for every option of that feature except "None", "False" and "Off".
struct Constraint {
    size_t f1;
    long o1;
    size_t f2;
    long o2;
};

// Custom page-size limits of the PostScript core, in microns, and the hardware margins for custom sizes.
struct CustomSizeLimits {
    bool present = false;
    CUSTOMSIZEPARAM params[CUSTOMPARAM_MAX]{};
    RECT hwMargins{0, 0, 0, 0};  // left, top, right, bottom margins
};

class CoreModel {
public:
    CoreKind kind = CoreKind::Unidrv;
    std::string path;
    std::vector<CoreFeature> features;
    std::vector<const char*> featureList;  // feature keywords, handed out by EnumFeatures
    std::vector<Constraint> constraints;
    std::map<std::string, std::string> globals;  // global entries by bare keyword
    std::vector<std::string> deviceFonts;        // the printer's resident fonts (a PPD's "*Font" entries)
    CustomSizeLimits custom;

    int FindFeature(std::string_view keyword) const;
    // Fills the pointer lists once the features are complete; the model must not change afterwards.
    void Seal();
    // A checksum over the feature and option keywords, written into the core's DEVMODE part (computed by Seal).
    uint32_t Checksum() const { return checksum_; }
    // True when option o1 of feature f1 and option o2 of feature f2 match this constraint's two sides.
    bool Matches(const Constraint& c, size_t f1, DWORD o1, size_t f2, DWORD o2) const;

private:
    uint32_t checksum_ = 0;
};

// Readers: throw DescriptionError naming the file, the line and the problem.
std::shared_ptr<const CoreModel> ReadGpd(const std::string& path);
std::shared_ptr<const CoreModel> ReadGpdText(const std::string& name, std::string_view text);
std::shared_ptr<const CoreModel> ReadPpd(const std::string& path);

}  // namespace qvp::printcore
