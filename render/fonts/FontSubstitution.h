// The choice of a resident font in place of a TrueType font: first the printer's own substitution table (a
// TrueType face and the device font that replaces it), then, when the settings allow, a score of every font
// record by character set, by membership in groups of interchangeable font names, by pitch and family and by
// style and weight. It works on the name entries and record numbers that LoadDeviceFonts built.
//
// The groups come in two sets: the full set, and the reduced set for models with the Ryobi or Heisei fonts.
// The set belongs to the job of a PDEV (a job chooses it at its start, SetFontSubstitutionSet); a PDEV whose
// job has chosen none uses the full set. Printers of several models in one process never see each other's.
//
// Threads: runs on the rendering thread of the PDEV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "win/ddi.h"
#include "win/types.h"

namespace Qvrend {

struct RenderPdev;

// A set of groups; each group is a list of names ended by an empty name, the set ends with an empty group.
struct FontSubstitutionSet {
    const char16_t* const* names;
    uint32_t groupCount;
};
const FontSubstitutionSet* GetFullSubstitutionSet();
const FontSubstitutionSet* GetReducedSubstitutionSet();
// Makes the set current for the PDEV's job (null: the full set). Another PDEV's set is not touched.
void SetFontSubstitutionSet(RenderPdev* pdev, const FontSubstitutionSet* set);
// The PDEV's current set: the one its job chose, else the full set.
const FontSubstitutionSet* GetFontSubstitutionSet(const RenderPdev* pdev);

// ReadSubstitutionList over the PDEV's current set. kind 1: *count = the number of groups. kind 2: *name =
// name index of group (empty and result 1 at the end of the group). 0 when the group does not exist or the
// kind is unknown.
int ReadSubstitutionList(const RenderPdev* pdev, int kind, uint32_t* count, uint32_t group, uint32_t index,
                         std::u16string* name);

// Case-insensitive (A-Z against a-z) comparison over the length of the shorter name; true when they agree.
bool CompareNamePrefix(const char16_t* a, const char16_t* b);

// Results of the two search stages.
enum SubstituteResult : int {
    kSubstituteNone = 1,   // nothing found
    kSubstituteFound = 2,  // *index is the chosen name entry
    kSubstituteNoMemory = 3,
    kSubstituteNoMetrics = 4,  // the font has no IFIMETRICS
    kSubstituteError = 5,      // missing argument, missing name, failed step
};

// What the stages are asked: the TrueType face as the engine describes it.
struct SubstituteRequest {
    std::u16string face;
    std::u16string family;
    BYTE charSet = 0;
    BYTE pitchAndFamily = 0;  // jWinPitchAndFamily
    USHORT weight = 400;      // usWinWeight
    USHORT selection = 0;     // fsSelection
    FLONG simulations = 0;    // FO_SIM_BOLD, FO_SIM_ITALIC
    bool italic = false;      // FO_SIM_ITALIC or an italic face
};
// The request of an engine font: face and family names, character set, pitch and family and weight from its
// IFIMETRICS; italic from FO_SIM_ITALIC or the face's selection. kSubstituteNoMetrics without IFIMETRICS.
int DescribeSubstituteRequest(FONTOBJ* pfo, SubstituteRequest* request);

// The printer's table (loaded once per PDEV), then the scores of the name entries that carry the table's
// device font name.
int SubstituteByFaceName(RenderPdev* pdev, const std::u16string& face, const SubstituteRequest& request,
                         uint32_t* index);
// The face stage with the family name, then the scores of every name entry; always finds one when the PDEV
// has name entries.
int SubstituteByFamilyName(RenderPdev* pdev, const SubstituteRequest& request, uint32_t* index);

// The printer's font code of font record index (0-based in record order): the record's font number, and
// unless noStyle the style bits of the engine font (pifi may be null: then FONTOBJ_pifi). 0 on success, -1
// when the record cannot be read.
int GetDeviceFontCode(RenderPdev* pdev, FONTOBJ* pfo, uint32_t index, uint32_t* code, bool noStyle,
                      IFIMETRICS* pifi = nullptr);
// The style bits of GetDeviceFontCode applied to a font number, for an engine font's simulations and
// selection.
uint32_t ApplyFontCodeStyle(uint32_t code, FLONG simulations, USHORT selection, USHORT weight);

// The code of the resident font that replaces the engine font: 1 with *code 0xFFFF when no substitution
// applies (not a TrueType font, no name entries, the TrueType option (setting item 17) not DMTT_SUBDEV, a
// method (setting item 292) other than 0 and 2, nothing found at method 2), 1 with the chosen font's code,
// 0 on failure (out of memory, no metrics, an error of a stage, a record that cannot be read).
int ChooseSubstituteDeviceFont(RenderPdev* pdev, FONTOBJ* pfo, uint32_t* code, bool noStyle, IFIMETRICS* pifi);
// The same over a described request, for callers without an engine font (qvhost): method and TrueType
// option as above, the code's styles from the request; *index (may be null) gets the chosen record (0-based)
// and stays untouched when none is chosen.
int ChooseSubstituteForRequest(RenderPdev* pdev, const SubstituteRequest& request, uint32_t* code, uint32_t* index,
                               bool noStyle);

}  // namespace Qvrend
