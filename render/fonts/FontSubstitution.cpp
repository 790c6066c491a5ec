/*
 * Picks a resident printer font to stand in for a TrueType face and returns that font's code with
 * its style bits. The two ChooseSubstitute functions hand a SubstituteRequest to RunStages, which
 * tries the printer's table by face name and then, if allowed, the family stage; GetDeviceFontCode
 * turns the winning index into a code. Each stage keeps one score byte per name entry. Except in
 * AddGroupScore, points go only to entries already at the best score, so the order of the scoring
 * steps is their order of importance. The name entries and record numbers in RenderPdev share one
 * index.
 */
#include "render/fonts/FontSubstitution.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "render/description/DescriptionReader.h"
#include "render/driverfiles/DriverFiles.h"
#include "render/fonts/DeviceFonts.h"
#include "render/items/DdmItems.h"
#include "render/pdev/RenderPdev.h"
#include "windows.h"

namespace Qvrend {

namespace {

constexpr DdmId kTrueTypeOptionItem = 17;
constexpr DdmId kSubstitutionMethodItem = 292;
// Setting item 292: face name, then family name; face name only.
constexpr uint32_t kMethodFaceThenFamily = 0;
constexpr uint32_t kMethodFaceOnly = 2;
constexpr uint32_t kNoSubstitute = 0xFFFF;
// Score arrays of up to this many fonts stay on the stack.
constexpr size_t kStackScores = 80;

// The full set: groups of interchangeable names, each ended by an empty name; an empty group ends the set.
// clang-format off
constexpr const char16_t* kFullSet[] = {
    u"QV リョービ 本明朝-L", u"平成明朝", u"ＭＳ 明朝", u"",
    u"QV リョービ P本明朝-L", u"ＭＳ Ｐ明朝", u"",
    u"@QV リョービ 本明朝-L", u"@平成明朝", u"@ＭＳ 明朝", u"",
    u"@QV リョービ P本明朝-L", u"@ＭＳ Ｐ明朝", u"",
    u"QV リョービ ゴシック-B", u"平成角ゴシック", u"ＭＳ ゴシック", u"",
    u"QV リョービ Pゴシック-B", u"ＭＳ Ｐゴシック", u"",
    u"@QV リョービ ゴシック-B", u"@平成角ゴシック", u"@ＭＳ ゴシック", u"",
    u"@QV リョービ Pゴシック-B", u"@ＭＳ Ｐゴシック", u"",
    u"Arial", u"CS Triumvirate", u"Helv", u"Helvetica", u"Swiss", u"",
    u"Courier New", u"CS Courier", u"Courier", u"",
    u"Times New Roman", u"CS Times Roman", u"Tms Rmn", u"Times Roman", u"TimesRoman", u"Times", u"TmsRmn",
    u"Varitimes", u"Dutch", u"TimesNewRomanPS", u"",
    u"Bookman Old Style", u"ITC Bookman", u"Bookman", u"",
    u"Century", u"Classic", u"",
    u"Century Schoolbook", u"NewCenturySchlbk", u"NewCenturySchoolBook", u"New Century SchoolBook",
    u"CenturySchoolBook", u"",
    u"Book Antiqua", u"Modern", u"Bookman Antiqua", u"Zapf Calligraphic", u"ZapfCalligraphic", u"Paratino", u"",
    u"",
};
// The reduced set: groups 0, 2, 4, 6, 8, 9 and 10 of the full set.
constexpr const char16_t* kReducedSet[] = {
    u"QV リョービ 本明朝-L", u"平成明朝", u"ＭＳ 明朝", u"",
    u"@QV リョービ 本明朝-L", u"@平成明朝", u"@ＭＳ 明朝", u"",
    u"QV リョービ ゴシック-B", u"平成角ゴシック", u"ＭＳ ゴシック", u"",
    u"@QV リョービ ゴシック-B", u"@平成角ゴシック", u"@ＭＳ ゴシック", u"",
    u"Arial", u"CS Triumvirate", u"Helv", u"Helvetica", u"Swiss", u"",
    u"Courier New", u"CS Courier", u"Courier", u"",
    u"Times New Roman", u"CS Times Roman", u"Tms Rmn", u"Times Roman", u"TimesRoman", u"Times", u"TmsRmn",
    u"Varitimes", u"Dutch", u"TimesNewRomanPS", u"",
    u"",
};
// clang-format on
constexpr FontSubstitutionSet kFull = {kFullSet, 15};
// Both counts must agree with their lists. ReadSubstitutionList reports groupCount and refuses
// higher group numbers, and GroupOfFace stops there, so a group added without raising the count is
// not seen by either.
constexpr FontSubstitutionSet kReduced = {kReducedSet, 7};

// Faces of a requested FF_SWISS font that a roman or a modern font serves well.
constexpr const char16_t* kSwissAsRoman[] = {u"Century", u"Century Gothic", u"Colonna MT", u"Footlight MT Light",
                                             u"Garamond"};
constexpr const char16_t* kSwissAsModern[] = {u"Arial", u"Arial Black", u"Arial Narrow", u"Arial Rounded MT Bold",
                                              u"Kino MT"};

// Folds only the ASCII letters; the full-width letters in names such as ＭＳ 明朝 have to match
// exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

bool EqualNoCase(const char16_t* a, const char16_t* b)
{
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return false;
    // The loop ends when either name ends, so the names are equal only if both have reached their
    // terminator: "Arial" and "Arial Black" differ here, though CompareNamePrefix accepts them.
    return *a == *b;
}

// The first name of group g, or null when the set ends first.
const char16_t* const* FindGroup(const FontSubstitutionSet* set, uint32_t g)
{
    const char16_t* const* p = set->names;
    for (uint32_t i = 0; i < g; ++i) {
        // This check keeps a group number beyond the end from walking out of the array. For the
        // full set, g = 15 skips all 15 groups, stands on the final empty name and gives null
        // below.
        if (!**p) return nullptr;  // the empty group: the end of the set
        while (**p) ++p;
        // Steps over the empty name that closes the group, onto the first name of the next one.
        ++p;
    }
    return **p ? p : nullptr;
}

// The group of the face in the set: the first with a name that matches it over the shorter length.
const char16_t* const* GroupOfFace(const FontSubstitutionSet* set, const std::u16string& face)
{
    // An empty face would agree with the very first name, because CompareNamePrefix compares over
    // zero characters.
    if (face.empty()) return nullptr;
    for (uint32_t g = 0; g < set->groupCount; ++g) {
        const char16_t* const* group = FindGroup(set, g);
        if (!group) return nullptr;
        // The prefix match lets style variants find their family: "Arial Black" agrees with
        // "Arial" over five characters and gets the Arial group. As the first match wins, the
        // order of the groups decides when names in several groups share a beginning.
        for (const char16_t* const* name = group; **name; ++name)
            if (CompareNamePrefix(*name, face.c_str())) return group;
    }
    return nullptr;
}

// The score bytes of the name entries: on the stack for up to kStackScores fonts.
class Scores {
public:
    explicit Scores(size_t count) : count_(count)
    {
        if (count > kStackScores) {
            // The trailing parentheses zero the array, as the initializer does for stack_. A
            // failed allocation leaves data_ null, so ok() must be checked before any score is
            // touched.
            heap_ = new (std::nothrow) BYTE[count]();
            data_ = heap_;
        } else {
            data_ = stack_;
        }
    }
    ~Scores() { delete[] heap_; }
    // Copying is barred because data_ may point into this object's own stack_ and heap_ is owned
    // by it.
    Scores(const Scores&) = delete;
    Scores& operator=(const Scores&) = delete;
    bool ok() const { return data_ != nullptr; }
    BYTE& operator[](size_t i) { return data_[i]; }
    size_t size() const { return count_; }
    BYTE Best() const { return count_ ? *std::max_element(data_, data_ + count_) : 0; }
    // Among equal scores the lowest index wins, so ties go to the font that comes first in record
    // order. On an empty array the result would be 0, which is no valid index; the callers rule
    // out a zero count first.
    size_t FirstBest() const { return static_cast<size_t>(std::max_element(data_, data_ + count_) - data_); }

private:
    size_t count_;
    BYTE stack_[kStackScores] = {};
    BYTE* heap_ = nullptr;
    BYTE* data_ = nullptr;
};

// Character sets 0 to 2 and 255 form one class whose members may replace each other; a set of the
// other class is accepted only by an equal one.
int CharSetClass(BYTE charSet) { return charSet <= 2 || charSet == 255 ? 1 : 2; }

// Adds the character-set part to the entries at the best score; whether any gained.
bool AddCharSetScore(const RenderPdev* pdev, Scores& scores, BYTE requested)
{
    // The best score is taken once, before the loop, so that entries raised by 16 do not shift the
    // mark for those after them. With scores 2, 1, 2 and only the last entry's character set
    // fitting, the result is 2, 1, 18.
    const BYTE best = scores.Best();
    bool raised = false;
    for (size_t i = 0; i < scores.size(); ++i) {
        if (scores[i] != best) continue;
        const BYTE own = pdev->fontNames[i].charSet;
        const int a = CharSetClass(requested), b = CharSetClass(own);
        if ((a == 1 && b == 1) || (a == 2 && b == 2 && requested == own)) {
            scores[i] = static_cast<BYTE>(scores[i] + 16);
            raised = true;
        }
    }
    return raised;
}

// Ranks the entries still in the lead by slant and weight. For an upright request of weight 400,
// an upright 400 font gains 57 + 30 + 10 = 97, while an upright 700 font gains 57 - 3 + 10 = 64.
// With weights from 1 to 1000 the gain is at least 1, so a leading entry cannot fall behind the
// others, and the highest total of both stages, 16 + 1 + 24 + 97 = 138, fits a BYTE.
void AddStyleScore(const RenderPdev* pdev, Scores& scores, const SubstituteRequest& request)
{
    const BYTE best = scores.Best();
    for (size_t i = 0; i < scores.size(); ++i) {
        if (scores[i] != best) continue;
        const DeviceFontNameEntry& entry = pdev->fontNames[i];
        const bool entryItalic = entry.italic != 0;
        // An upright font still earns 45 for an italic request, since ApplyFontCodeStyle can add
        // the italic bit to its code. An italic font earns nothing for an upright request, as that
        // bit is never cleared there.
        BYTE add = request.italic == entryItalic ? 57 : request.italic ? 45 : 0;
        // Favours a font no heavier than the request: for weight 500, a 400 font gets 30 - 1 + 10
        // = 39 here and in the next step, a 600 font only 9.
        if (entry.weight <= request.weight) add = static_cast<BYTE>(add + 30);
        const int difference = std::abs(static_cast<int>(entry.weight) - static_cast<int>(request.weight));
        add = static_cast<BYTE>(add - difference / 100 + 10);
        scores[i] = static_cast<BYTE>(scores[i] + add);
    }
}

// Scores every entry, not just the leaders. The gain is at most 4, so it cannot lift an entry
// without the requested character set (0) over one that has it (16).
void AddGroupScore(const RenderPdev* pdev, Scores& scores, const std::u16string& face)
{
    const char16_t* const* group = GroupOfFace(GetFontSubstitutionSet(pdev), face);
    const bool faceVertical = !face.empty() && face[0] == u'@';
    for (size_t i = 0; i < scores.size(); ++i) {
        const char16_t* name = pdev->fontNames[i].name;
        // Names beginning with "@" are matched only with faces that begin with it too; an entry on
        // the other side gets no points. The test for an empty name is needed because
        // CompareNamePrefix would count it as a member of any group.
        if (!*name || face.empty() || (name[0] == u'@') != faceVertical) continue;
        bool member = false;
        for (const char16_t* const* g = group; g && **g && !member; ++g) member = CompareNamePrefix(name, *g);
        // The 4 points for an equal name are reached only when the face has no group: if it has
        // one, an entry of the same name agrees with the same group name and counts as a member.
        const BYTE add = member ? 2 : EqualNoCase(name, face.c_str()) ? 4 : 1;
        scores[i] = static_cast<BYTE>(scores[i] + add);
    }
}

// Compares whole names, which is why "Arial Black" and "Arial Narrow" are listed beside "Arial".
bool FaceIn(const std::u16string& face, const char16_t* const* list, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (EqualNoCase(face.c_str(), list[i])) return true;
    return false;
}

void AddPitchFamilyScore(const RenderPdev* pdev, Scores& scores, const SubstituteRequest& request)
{
    const BYTE best = scores.Best();
    const BYTE pitch = request.pitchAndFamily & 0x03;
    const BYTE family = request.pitchAndFamily & 0xF0;
    for (size_t i = 0; i < scores.size(); ++i) {
        if (scores[i] != best) continue;
        const BYTE stored = pdev->fontNames[i].pitchAndFamily;
        BYTE add = 0;
        // The two sides encode pitch differently: in the stored byte a set low bit means variable
        // pitch, while the request holds FIXED_PITCH (1) or VARIABLE_PITCH (2). A request with
        // DEFAULT_PITCH earns no pitch points from any entry.
        if (((stored & 1) && pitch == VARIABLE_PITCH) || (!(stored & 1) && pitch == FIXED_PITCH)) add += 16;
        if ((stored & 0xF0) == family) add += 8;
        if (family == FF_SWISS) {
            // The 4 points stay below the 8 of a true family match. For "Century Gothic" requested
            // as swiss, with the pitch matching each time, a swiss font gets 24, a roman one 20
            // and a modern one 16.
            if (((stored & 0xF0) == FF_ROMAN && FaceIn(request.face, kSwissAsRoman, std::size(kSwissAsRoman))) ||
                ((stored & 0xF0) == FF_MODERN && FaceIn(request.face, kSwissAsModern, std::size(kSwissAsModern))))
                add += 4;
        }
        scores[i] = static_cast<BYTE>(scores[i] + add);
    }
}

// The printer's table: the one read with the settings at EnablePDEV; a record made without them reads it here.
const FontSubstitutionTable* SubstitutionTable(RenderPdev* pdev)
{
    // A failed load stores nothing in the PDEV, so the next call tries again; a loaded table is
    // kept and reused.
    if (!pdev->fontSubstitution) {
        std::optional<FontSubstitutionTable> table = GetFontSubstitutionTable(pdev->printerHandle);
        if (!table) return nullptr;
        try {
            pdev->fontSubstitution = new FontSubstitutionTable(std::move(*table));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return pdev->fontSubstitution;
}

std::u16string NameAt(const IFIMETRICS* ifi, PTRDIFF offset)
{
    // The offset counts bytes from the start of the IFIMETRICS, and zero or less gives an empty
    // name. Building the string can throw bad_alloc, which DescribeSubstituteRequest catches.
    if (offset <= 0) return {};
    const auto* text = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset);
    return std::u16string(text);
}

}  // namespace

const FontSubstitutionSet* GetFullSubstitutionSet() { return &kFull; }
const FontSubstitutionSet* GetReducedSubstitutionSet() { return &kReduced; }

void SetFontSubstitutionSet(RenderPdev* pdev, const FontSubstitutionSet* set)
{
    // Only the pointer is stored, so the set must outlive its use by the PDEV; the two built-in
    // sets are static data.
    if (pdev) pdev->fontSubstitutionSet = set;
}

const FontSubstitutionSet* GetFontSubstitutionSet(const RenderPdev* pdev)
{
    return pdev && pdev->fontSubstitutionSet ? pdev->fontSubstitutionSet : &kFull;
}

int ReadSubstitutionList(const RenderPdev* pdev, int kind, uint32_t* count, uint32_t group, uint32_t index,
                         std::u16string* name)
{
    const FontSubstitutionSet* set = GetFontSubstitutionSet(pdev);
    if (kind == 1) {
        if (!count) return 0;
        *count = set->groupCount;
        return 1;
    }
    if (kind != 2 || !name) return 0;
    const char16_t* const* first = group < set->groupCount ? FindGroup(set, group) : nullptr;
    if (!first) return 0;
    name->clear();
    // Walks to the index instead of addressing it directly, because an index past the group's end
    // would land in the names of the next group. A caller can thus list a group by raising index
    // until the name comes back empty.
    for (uint32_t i = 0; first[i][0]; ++i) {
        if (i == index) {
            try {
                name->assign(first[i]);
            } catch (const std::bad_alloc&) {
                return 0;
            }
            return 1;
        }
    }
    return 1;
}

bool CompareNamePrefix(const char16_t* a, const char16_t* b)
{
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return false;
    // Reached when one name is used up, so an empty name agrees with everything. Callers have to
    // exclude empty names themselves.
    return true;
}

int DescribeSubstituteRequest(FONTOBJ* pfo, SubstituteRequest* request)
{
    if (!pfo || !request) return kSubstituteError;
    IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    if (!ifi) return kSubstituteNoMetrics;
    try {
        request->face = NameAt(ifi, ifi->dpwszFaceName);
        request->family = NameAt(ifi, ifi->dpwszFamilyName);
    } catch (const std::bad_alloc&) {
        return kSubstituteNoMemory;
    }
    request->charSet = ifi->jWinCharSet;
    request->pitchAndFamily = ifi->jWinPitchAndFamily;
    request->weight = ifi->usWinWeight;
    request->selection = ifi->fsSelection;
    request->simulations = pfo->flFontType & (FO_SIM_BOLD | FO_SIM_ITALIC);
    // For the scores it does not matter where the slant comes from. Selection and simulations are
    // still kept apart in the request, because ApplyFontCodeStyle treats a bold face and simulated
    // bold differently.
    request->italic = (pfo->flFontType & FO_SIM_ITALIC) || (ifi->fsSelection & FM_SEL_ITALIC);
    return kSubstituteFound;
}

int SubstituteByFaceName(RenderPdev* pdev, const std::u16string& face, const SubstituteRequest& request,
                         uint32_t* index)
{
    if (!pdev || !index) return kSubstituteError;
    if (!pdev->fontNames || pdev->fontRecordCount == 0) return kSubstituteError;
    // The table names a printer font by its metrics file (the name the user-interface plug-in stores for the
    // font the user chose, and the render description's second text of the font): the entries of that file
    // score. An entry without a name matches nothing.
    const FontSubstitutionTable* table = SubstitutionTable(pdev);
    const char16_t* device = table ? FindFontSubstitute(*table, face) : nullptr;
    if (!device || !*device) return kSubstituteNone;
    const std::u16string_view wanted(device);
    Scores scores(pdev->fontRecordCount);
    if (!scores.ok()) return kSubstituteNoMemory;
    bool any = false;
    for (size_t i = 0; i < scores.size(); ++i) {
        // The file name must match exactly, including case, unlike the face and group names.
        // Several entries may carry the same file; character set and style then decide between
        // them.
        const bool same = wanted == pdev->fontNames[i].fileName;
        scores[i] = same ? 2 : 1;
        any = any || same;
    }
    // Without a match all entries would share the score 1 and count as the best, and the next step
    // would pick among fonts that the table never named.
    if (!any) return kSubstituteNone;
    // Only the entries of the named file are at the best score here, so a false result means that
    // none of them suits the character set, and the table's choice is dropped.
    if (!AddCharSetScore(pdev, scores, request.charSet)) return kSubstituteNone;
    AddStyleScore(pdev, scores, request);
    *index = static_cast<uint32_t>(scores.FirstBest());
    return kSubstituteFound;
}

int SubstituteByFamilyName(RenderPdev* pdev, const SubstituteRequest& request, uint32_t* index)
{
    if (!pdev || !index) return kSubstituteError;
    if (!pdev->fontNames || pdev->fontRecordCount == 0) return kSubstituteError;
    const int byFace = SubstituteByFaceName(pdev, request.family, request, index);
    // Only "nothing found" leads on to the scores; a hit or a failure of the table search is
    // passed to the caller as it is.
    if (byFace != kSubstituteNone) return byFace;
    Scores scores(pdev->fontRecordCount);
    if (!scores.ok()) return kSubstituteNoMemory;
    // Asks for the same character set, without the classes of AddCharSetScore. If no entry has it,
    // all start at 0 and stay in the running, which is why this stage still ends with a font.
    for (size_t i = 0; i < scores.size(); ++i) scores[i] = pdev->fontNames[i].charSet == request.charSet ? 16 : 0;
    bool skipPitch = false;
    if (!request.family.empty()) {
        const BYTE before = scores.Best();
        AddGroupScore(pdev, scores, request.face);
        // A rise of 2 or more means that a leading entry is in the face's group or bears its name,
        // and such a match outranks pitch and family. With 16 before, a group member reaches 18
        // and skips the pitch step, while unrelated names reach only 17 and go through it.
        skipPitch = scores.Best() >= before + 2;
    }
    if (!skipPitch) AddPitchFamilyScore(pdev, scores, request);
    AddStyleScore(pdev, scores, request);
    *index = static_cast<uint32_t>(scores.FirstBest());
    return kSubstituteFound;
}

// Works on two fields of the code: bit 3 for italic and bits 4 to 7 for the weight in hundreds. A
// bold face of weight 700 turns 0x1040 into 0x1070.
uint32_t ApplyFontCodeStyle(uint32_t code, FLONG simulations, USHORT selection, USHORT weight)
{
    if ((selection & FM_SEL_ITALIC) && !(simulations & FO_SIM_ITALIC)) code |= 8;
    if ((selection & FM_SEL_BOLD) && !(simulations & FO_SIM_BOLD))
        code = (code & ~0xF0u) | ((static_cast<uint32_t>(weight / 100) & 0xF) << 4);
    if (simulations & FO_SIM_ITALIC) code |= 8;
    if (simulations & FO_SIM_BOLD) {
        // Simulated bold is relative to the font's own weight: 4 becomes 7. The cap at 15 keeps a
        // sum such as 14 + 3 from spilling into the bits above the field.
        const uint32_t nibble = ((code >> 4) & 0xF) + 3;
        code = (code & ~0xF0u) | (std::min<uint32_t>(nibble, 0xF) << 4);
    }
    return code;
}

int GetDeviceFontCode(RenderPdev* pdev, FONTOBJ* pfo, uint32_t index, uint32_t* code, bool noStyle, IFIMETRICS* pifi)
{
    if (!pdev || !code || !pdev->fontRecordNumbers || index >= pdev->fontRecordCount) return -1;
    DescriptionRecord* record = nullptr;
    const WORD s = ReadDescriptionRecord(FALSE, pdev->dddFile, pdev->cddFile, kDescriptionFontType,
                                         static_cast<WORD>(pdev->fontRecordNumbers[index]), &record);
    if (s != kDescriptionOk || !record) {
        FreeDescriptionRecord(&record, -1);
        return -1;
    }
    // The number is copied out before the record is released, as the record must not be read
    // afterwards.
    uint32_t value = record->id;
    FreeDescriptionRecord(&record, -1);
    if (!noStyle && pfo) {
        IFIMETRICS* ifi = pifi ? pifi : FONTOBJ_pifi(pfo);
        // Without metrics the plain font number is returned and the call still succeeds.
        if (ifi) value = ApplyFontCodeStyle(value, pfo->flFontType, ifi->fsSelection, ifi->usWinWeight);
    }
    *code = value;
    return 0;
}

namespace {

// The two stages as setting item 292 asks for them; the index of the chosen name entry, or none.
int RunStages(RenderPdev* pdev, const SubstituteRequest& request, bool* chosen, uint32_t* index)
{
    *chosen = false;
    if (!pdev->fontNames || pdev->fontRecordCount == 0) return 1;
    // A failed read carries its status in the upper 16 bits; masked, it becomes 0, which is not
    // DMTT_SUBDEV, and the search ends without a choice.
    if ((GetSettingItem16(pdev, kTrueTypeOptionItem) & 0xFFFF) != DMTT_SUBDEV) return 1;
    const uint32_t method = GetSettingItemU16(pdev, kSubstitutionMethodItem) & 0xFFFF;
    if (method != kMethodFaceOnly && method != kMethodFaceThenFamily) return 1;
    int result = SubstituteByFaceName(pdev, request.face, request, index);
    // The family stage follows only a search that found nothing; after an error it is not tried.
    if (result == kSubstituteNone && method == kMethodFaceThenFamily)
        result = SubstituteByFamilyName(pdev, request, index);
    if (result == kSubstituteNone) return 1;
    if (result != kSubstituteFound) return 0;
    *chosen = true;
    return 1;
}

}  // namespace

int ChooseSubstituteDeviceFont(RenderPdev* pdev, FONTOBJ* pfo, uint32_t* code, bool noStyle, IFIMETRICS* pifi)
{
    if (!pdev || !pfo || !code) return 0;
    *code = kNoSubstitute;
    // The code already holds 0xFFFF and is overwritten only after the last step succeeds, so a
    // failure further down also leaves "no substitute" in it.
    if (!(pfo->flFontType & FO_TYPE_TRUETYPE) || !pdev->fontNames || pdev->fontRecordCount == 0) return 1;
    SubstituteRequest request;
    const int described = DescribeSubstituteRequest(pfo, &request);
    if (described != kSubstituteFound) return 0;
    // Metrics supplied by the caller replace the engine font's for scoring, but the face and
    // family names still come from the engine font. Italic is worked out again because it depends
    // on the replaced selection.
    if (pifi) {
        request.charSet = pifi->jWinCharSet;
        request.pitchAndFamily = pifi->jWinPitchAndFamily;
        request.weight = pifi->usWinWeight;
        request.selection = pifi->fsSelection;
        request.italic = (pfo->flFontType & FO_SIM_ITALIC) || (pifi->fsSelection & FM_SEL_ITALIC);
    }
    bool chosen = false;
    uint32_t index = 0;
    if (!RunStages(pdev, request, &chosen, &index)) return 0;
    if (!chosen) return 1;
    uint32_t value = 0;
    if (GetDeviceFontCode(pdev, pfo, index, &value, noStyle, pifi) != 0) return 0;
    *code = value;
    return 1;
}

int ChooseSubstituteForRequest(RenderPdev* pdev, const SubstituteRequest& request, uint32_t* code, uint32_t* index,
                               bool noStyle)
{
    if (!pdev || !code) return 0;
    *code = kNoSubstitute;
    bool chosen = false;
    uint32_t chosenIndex = 0;
    if (!RunStages(pdev, request, &chosen, &chosenIndex)) return 0;
    if (!chosen) return 1;
    uint32_t value = 0;
    // There is no engine font to take styles from, so the plain number is fetched and the
    // request's own styles are applied to it afterwards.
    if (GetDeviceFontCode(pdev, nullptr, chosenIndex, &value, /*noStyle=*/true) != 0) return 0;
    *code = noStyle ? value : ApplyFontCodeStyle(value, request.simulations, request.selection, request.weight);
    if (index) *index = chosenIndex;
    return 1;
}

}  // namespace Qvrend
