// Reads the PostScript core's model from a PPD file with CUPS' PPD functions and adds the core's own
// "%"-features, which no PPD describes.
#include <dlfcn.h>
#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CoreModel.h"
#include "qvplatform/Platform.h"

// The PPD functions are marked deprecated in favour of CUPS' destination API, which cannot read a PPD file
// that belongs to no queue; this file is the one place that calls them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

namespace qvp::printcore {

namespace {

struct NamedValue {
    const char* keyword;
    long value;
};
constexpr NamedValue kPaperCodes[] = {
    {"Letter", 1}, {"LetterSmall", 2}, {"Tabloid", 3}, {"Ledger", 4}, {"Legal", 5}, {"Statement", 6},
    {"Executive", 7}, {"A3", 8}, {"A4", 9}, {"A4Small", 10}, {"A5", 11}, {"B4", 12}, {"B5", 13},
    {"Folio", 14}, {"Quarto", 15}, {"Env10", 20}, {"EnvDL", 27}, {"EnvC5", 28}, {"EnvMonarch", 37},
    {"A6", 70}, {"CustomPageSize", 32767},
};
constexpr NamedValue kBinCodes[] = {{"Auto", 7}, {"Manual", 4}, {"ManualFeed", 4}, {"Envelope", 5},
                                    {"Upper", 1}, {"Lower", 2}, {"Middle", 3}, {"LargeCapacity", 11}};
constexpr NamedValue kDuplexCodes[] = {{"None", 1}, {"DuplexNoTumble", 2}, {"DuplexTumble", 3}};
constexpr NamedValue kColorCodes[] = {{"Gray", 1}, {"Grayscale", 1}, {"Mono", 1}, {"Black", 1}};
constexpr NamedValue kCollateCodes[] = {{"True", 1}, {"False", 0}};
constexpr NamedValue kOrientationCodes[] = {{"Portrait", 1}, {"Landscape", 2}, {"RotatedLandscape", 2}};

constexpr struct {
    const char* feature;
    PublicField field;
} kPublicFeatures[] = {
    {"PageSize", PublicField::PaperSize}, {"InputSlot", PublicField::DefaultSource},
    {"Duplex", PublicField::Duplex},      {"Resolution", PublicField::PrintQuality},
    {"ColorModel", PublicField::Color},   {"MediaType", PublicField::MediaType},
    {"Collate", PublicField::Collate},    {"%PageOrientation", PublicField::Orientation},
};

// The PostScript core's own features, listed after the PPD's: keyword, display name, options (a list ended by
// null; no options for a value feature), default option or value.
struct SyntheticFeature {
    const char* keyword;
    const char16_t* displayName;
    const char* options[8];
    const char* defaultOption;
    DWORD minValue, maxValue;
};
constexpr SyntheticFeature kSynthetic[] = {
    {"%PageOrientation", u"Orientation", {"Portrait", "Landscape", "RotatedLandscape"}, "Portrait", 0, 0},
    {"%CustomPageSize", u"Custom Page Size", {}, "", 0, 0},
    {"%PSMemory", u"Available PostScript Memory", {}, "", 172, 1048576},
    {"%PagePerSheet", u"Pages per Sheet", {"1", "2", "4", "6", "9", "16", "Booklet"}, "1", 0, 0},
    {"%PageOrder", u"Page Order", {"FrontToBack", "BackToFront"}, "FrontToBack", 0, 0},
    {"%MetafileSpooling", u"Advanced Printing Features", {"True", "False"}, "True", 0, 0},
    {"%OutputFormat", u"PostScript Output Option", {"Speed", "Portability", "EPS", "Archive"}, "Speed", 0, 0},
    {"%OutputProtocol", u"Output Protocol", {"ASCII", "BCP", "TBCP", "Binary"}, "ASCII", 0, 0},
    {"%TrueTypeDownload", u"TrueType Font Download Option", {"Automatic", "Outline", "Bitmap", "NativeTrueType"},
     "Automatic", 0, 0},
    {"%PSErrorHandler", u"Send PostScript Error Handler", {"True", "False"}, "True", 0, 0},
    {"%Mirroring", u"Mirror Image", {"True", "False"}, "False", 0, 0},
    {"%Negative", u"Negative Output", {"True", "False"}, "False", 0, 0},
    {"%JobTimeout", u"Job Timeout", {}, "0", 0, 86400},
    {"%WaitTimeout", u"Wait Timeout", {}, "300", 0, 86400},
};

template <size_t N>
bool LookUp(const NamedValue (&table)[N], std::string_view kw, long* value)
{
    for (const auto& e : table)
        if (kw == e.keyword) {
            *value = e.value;
            return true;
        }
    return false;
}

LONG PointsToMicrons(double points) { return static_cast<LONG>(std::lround(points * 25400.0 / 72.0)); }

// CUPS and what it links (TLS, Kerberos, D-Bus, service discovery …) are some thirty libraries. Only a
// PostScript printer's model needs them, so the library is opened on the first PPD read instead of at the
// start of every program that links the platform. The functions are found once; the handle stays open.
struct CupsPpd {
    decltype(&::ppdSetConformance) ppdSetConformance = nullptr;
    decltype(&::ppdOpenFile) ppdOpenFile = nullptr;
    decltype(&::ppdClose) ppdClose = nullptr;
    decltype(&::ppdLastError) ppdLastError = nullptr;
    decltype(&::ppdErrorString) ppdErrorString = nullptr;
    decltype(&::ppdMarkDefaults) ppdMarkDefaults = nullptr;
    decltype(&::ppdPageSize) ppdPageSize = nullptr;
    decltype(&::ppdFindCustomOption) ppdFindCustomOption = nullptr;
    decltype(&::ppdFindCustomParam) ppdFindCustomParam = nullptr;
    std::string error;  // why the library is unusable; empty when every function was found
};

template <typename F>
bool Resolve(void* dl, const char* name, F* function, std::string* error)
{
    *function = reinterpret_cast<F>(dlsym(dl, name));
    if (!*function) *error = std::string(QV_CUPS_SONAME ": no ") + name;
    return *function != nullptr;
}

// Loads on first use; thread-safe through the static's initialisation.
const CupsPpd& Cups()
{
    static const CupsPpd cups = [] {
        CupsPpd c;
        void* dl = dlopen(QV_CUPS_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!dl) {
            const char* why = dlerror();
            c.error = why ? why : QV_CUPS_SONAME ": cannot be loaded";
            return c;
        }
        // Each stops at the first missing function and leaves its name in c.error.
        Resolve(dl, "ppdSetConformance", &c.ppdSetConformance, &c.error) &&
            Resolve(dl, "ppdOpenFile", &c.ppdOpenFile, &c.error) && Resolve(dl, "ppdClose", &c.ppdClose, &c.error) &&
            Resolve(dl, "ppdLastError", &c.ppdLastError, &c.error) &&
            Resolve(dl, "ppdErrorString", &c.ppdErrorString, &c.error) &&
            Resolve(dl, "ppdMarkDefaults", &c.ppdMarkDefaults, &c.error) &&
            Resolve(dl, "ppdPageSize", &c.ppdPageSize, &c.error) &&
            Resolve(dl, "ppdFindCustomOption", &c.ppdFindCustomOption, &c.error) &&
            Resolve(dl, "ppdFindCustomParam", &c.ppdFindCustomParam, &c.error);
        return c;
    }();
    return cups;
}

struct PpdCloser {
    void operator()(ppd_file_t* p) const { Cups().ppdClose(p); }
};

void AddOption(CoreModel& model, const ppd_group_t& group, const ppd_option_t& opt)
{
    // PageRegion is the PageSize of a manual page region; the core shows both as one feature.
    if (std::strcmp(opt.keyword, "PageRegion") == 0) return;
    if (model.FindFeature(opt.keyword) >= 0) return;
    CoreFeature f;
    f.keyword = opt.keyword;
    f.displayName = qvp::ToUtf16(opt.text[0] ? opt.text : opt.keyword);
    f.group = group.name;
    f.uiType = opt.ui == PPD_UI_BOOLEAN ? "Boolean" : opt.ui == PPD_UI_PICKMANY ? "PickMany" : "PickOne";
    static constexpr const char* kSections[] = {"AnySetup", "DocumentSetup", "ExitServer", "JCLSetup",
                                                "PageSetup", "Prolog"};
    f.order = std::to_string(static_cast<int>(opt.order)) + " " +
              (opt.section >= 0 && opt.section < 6 ? kSections[opt.section] : "AnySetup");
    for (const auto& pf : kPublicFeatures)
        if (f.keyword == pf.feature) f.field = pf.field;
    for (int c = 0; c < opt.num_choices; ++c) {
        const ppd_choice_t& ch = opt.choices[c];
        CoreOption o;
        o.keyword = ch.choice;
        // CUPS names the custom size "Custom"; the core's keyword for it is "CustomPageSize".
        if (f.keyword == "PageSize" && o.keyword == "Custom") o.keyword = "CustomPageSize";
        if (f.FindOption(o.keyword) >= 0) continue;
        o.displayName = qvp::ToUtf16(ch.text[0] ? ch.text : o.keyword.c_str());
        if (ch.code) o.keys["Invocation"] = ch.code;
        long v = 0;
        long user = 256 + c;
        switch (f.field) {
        case PublicField::PaperSize:
            o.hasPublic = true;
            o.publicValue = LookUp(kPaperCodes, o.keyword, &v) ? v : user;
            break;
        case PublicField::DefaultSource:
            o.hasPublic = true;
            o.publicValue = LookUp(kBinCodes, o.keyword, &v) ? v : user;
            break;
        case PublicField::Duplex: o.hasPublic = LookUp(kDuplexCodes, o.keyword, &o.publicValue); break;
        case PublicField::Color:
            o.hasPublic = true;
            o.publicValue = LookUp(kColorCodes, o.keyword, &v) ? v : 2;
            break;
        case PublicField::MediaType:
            o.hasPublic = true;
            o.publicValue = user;
            break;
        case PublicField::Collate: o.hasPublic = LookUp(kCollateCodes, o.keyword, &o.publicValue); break;
        case PublicField::PrintQuality: {
            // "600dpi" or "600x1200dpi"
            char* end = nullptr;
            long x = std::strtol(o.keyword.c_str(), &end, 10);
            long y = x;
            if (end && *end == 'x') y = std::strtol(end + 1, &end, 10);
            if (x > 0 && y > 0 && end && std::strcmp(end, "dpi") == 0) {
                o.hasPublic = true;
                o.publicValue = x;
                o.publicValue2 = y;
            }
            break;
        }
        case PublicField::Orientation:
        case PublicField::None: break;
        }
        f.options.push_back(std::move(o));
    }
    if (f.options.empty()) return;
    std::string def = opt.defchoice;
    if (f.keyword == "PageSize" && def == "Custom") def = "CustomPageSize";
    int d = f.FindOption(def);
    f.defaultIndex = d < 0 ? 0 : static_cast<size_t>(d);
    model.features.push_back(std::move(f));
}

void AddGroup(CoreModel& model, const ppd_group_t& group)
{
    for (int i = 0; i < group.num_options; ++i) AddOption(model, group, group.options[i]);
    for (int i = 0; i < group.num_subgroups; ++i) AddGroup(model, group.subgroups[i]);
}

}  // namespace

std::shared_ptr<const CoreModel> ReadPpd(const std::string& path)
{
    // Strict reading: a broken structure (an unclosed *OpenUI, a malformed line) is an error with its line
    // instead of being guessed at. The setting belongs to the calling thread.
    const CupsPpd& cups = Cups();
    if (!cups.error.empty()) throw DescriptionError(path + ": the PPD reader is unavailable: " + cups.error);
    cups.ppdSetConformance(PPD_CONFORM_STRICT);
    std::unique_ptr<ppd_file_t, PpdCloser> ppd(cups.ppdOpenFile(path.c_str()));
    if (!ppd) {
        int line = 0;
        ppd_status_t status = cups.ppdLastError(&line);
        throw DescriptionError(path + ":" + std::to_string(line) + ": " + cups.ppdErrorString(status));
    }
    cups.ppdMarkDefaults(ppd.get());

    auto model = std::make_shared<CoreModel>();
    model->kind = CoreKind::PostScript;
    model->path = path;
    for (int g = 0; g < ppd->num_groups; ++g) AddGroup(*model, ppd->groups[g]);

    // Paper sizes and printable areas of the PageSize options.
    if (int fi = model->FindFeature("PageSize"); fi >= 0) {
        CoreFeature& f = model->features[fi];
        for (auto& o : f.options) {
            ppd_size_t* size = cups.ppdPageSize(ppd.get(), o.keyword.c_str());
            if (!size || o.keyword == "CustomPageSize") continue;
            o.hasPaper = true;
            o.paper = {PointsToMicrons(size->width), PointsToMicrons(size->length)};
            o.imageable = {PointsToMicrons(size->left), PointsToMicrons(size->top), PointsToMicrons(size->right),
                           PointsToMicrons(size->bottom)};
        }
    }

    // Custom page size: limits of its five parameters and the hardware margins.
    if (ppd->variable_sizes) {
        model->custom.present = true;
        static constexpr const char* kParams[CUSTOMPARAM_MAX] = {"Width", "Height", "WidthOffset", "HeightOffset",
                                                                 "Orientation"};
        ppd_coption_t* copt = cups.ppdFindCustomOption(ppd.get(), "PageSize");
        for (int i = 0; i < CUSTOMPARAM_MAX; ++i) {
            CUSTOMSIZEPARAM& p = model->custom.params[i];
            p.dwOrder = i + 1;
            ppd_cparam_t* cp = copt ? cups.ppdFindCustomParam(copt, kParams[i]) : nullptr;
            if (cp) {
                p.dwOrder = cp->order;
                if (cp->type == PPD_CUSTOM_INT) {
                    p.lMinVal = cp->minimum.custom_int;
                    p.lMaxVal = cp->maximum.custom_int;
                } else {
                    p.lMinVal = PointsToMicrons(cp->minimum.custom_points);
                    p.lMaxVal = PointsToMicrons(cp->maximum.custom_points);
                }
            } else if (i == CUSTOMPARAM_WIDTH || i == CUSTOMPARAM_HEIGHT) {
                p.lMinVal = PointsToMicrons(ppd->custom_min[i]);
                p.lMaxVal = PointsToMicrons(ppd->custom_max[i]);
            } else if (i == CUSTOMPARAM_ORIENTATION) {
                p.lMaxVal = 3;
            }
        }
        // *HWMargins: left bottom right top, in points.
        model->custom.hwMargins = {PointsToMicrons(ppd->custom_margins[0]), PointsToMicrons(ppd->custom_margins[3]),
                                   PointsToMicrons(ppd->custom_margins[2]), PointsToMicrons(ppd->custom_margins[1])};
    }

    // Main keywords without an option part, for the global attributes.
    for (int i = 0; i < ppd->num_attrs; ++i) {
        const ppd_attr_t* a = ppd->attrs[i];
        if (a->spec[0] || !a->value) continue;
        model->globals.emplace(a->name, a->value);
    }
    // The printer's resident fonts ("*Font NAME: ..."), in the description's order, each once. A description
    // cannot make the list cost more than its own size: CUPS keeps one name per entry.
    for (int i = 0; i < ppd->num_fonts; ++i) {
        const char* name = ppd->fonts[i];
        if (!name || !*name) continue;
        if (std::find(model->deviceFonts.begin(), model->deviceFonts.end(), name) == model->deviceFonts.end())
            model->deviceFonts.emplace_back(name);
    }
    model->globals["LanguageLevel"] = std::to_string(ppd->language_level);
    model->globals["ColorDevice"] = ppd->color_device ? "True" : "False";

    // The core's own features.
    for (const auto& s : kSynthetic) {
        CoreFeature f;
        f.keyword = s.keyword;
        f.displayName = s.displayName;
        f.synthetic = true;
        f.group = "";
        f.uiType = "PickOne";
        for (const auto& pf : kPublicFeatures)
            if (f.keyword == pf.feature) f.field = pf.field;
        for (const char* const* o = s.options; o < s.options + 8 && *o; ++o) {
            CoreOption opt;
            opt.keyword = *o;
            opt.displayName = qvp::ToUtf16(*o);
            if (f.field == PublicField::Orientation) opt.hasPublic = LookUp(kOrientationCodes, *o, &opt.publicValue);
            f.options.push_back(std::move(opt));
        }
        if (f.options.empty()) {
            f.valueFeature = true;
            f.minValue = s.minValue;
            f.maxValue = s.maxValue;
            f.defaultValue = static_cast<DWORD>(std::strtoul(s.defaultOption, nullptr, 10));
            if (f.keyword == "%PSMemory") {
                // The memory the printer offers to jobs: its *FreeVM in kilobytes.
                unsigned long vm = 0;
                if (auto it = model->globals.find("FreeVM"); it != model->globals.end())
                    vm = std::strtoul(it->second.c_str() + (it->second[0] == '"'), nullptr, 10);
                f.defaultValue = vm / 1024 >= f.minValue ? static_cast<DWORD>(vm / 1024) : f.minValue;
                if (f.defaultValue > f.maxValue) f.defaultValue = f.maxValue;
            }
            if (f.keyword == "%CustomPageSize" && !model->custom.present) continue;
        } else {
            f.defaultIndex = static_cast<size_t>(f.FindOption(s.defaultOption));
        }
        model->features.push_back(std::move(f));
    }

    // Constraints, with CUPS' reading of an empty option side: every option but None, False and Off.
    for (int i = 0; i < ppd->num_consts; ++i) {
        const ppd_const_t& c = ppd->consts[i];
        int f1 = model->FindFeature(c.option1), f2 = model->FindFeature(c.option2);
        if (f1 < 0 || f2 < 0) continue;  // constraints on PageRegion and unknown keywords concern no feature here
        std::string c1 = c.choice1, c2 = c.choice2;
        if (c.option1 == std::string("PageSize") && c1 == "Custom") c1 = "CustomPageSize";
        if (c.option2 == std::string("PageSize") && c2 == "Custom") c2 = "CustomPageSize";
        long o1 = c1.empty() ? -1 : model->features[f1].FindOption(c1);
        long o2 = c2.empty() ? -1 : model->features[f2].FindOption(c2);
        if ((!c1.empty() && o1 < 0) || (!c2.empty() && o2 < 0)) continue;
        model->constraints.push_back({static_cast<size_t>(f1), o1, static_cast<size_t>(f2), o2});
    }
    if (model->features.size() > 4096) throw DescriptionError(path + ": too many features");
    model->Seal();
    return model;
}

}  // namespace qvp::printcore

#pragma GCC diagnostic pop
