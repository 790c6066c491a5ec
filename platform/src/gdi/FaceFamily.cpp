#include "gdi/FaceFamily.h"

#include <cstring>

#include "win/fonts.h"

namespace qvp::gdi {
namespace {

// PANOSE values that decide a family (the PANOSE structure's PAN_* numbers).
constexpr BYTE kPanoseFamilyText = 2;  // Latin text and display: the serif style decides
constexpr BYTE kPanoseFamilyScript = 3;
constexpr BYTE kPanoseFamilyDecorative = 4;
constexpr BYTE kPanoseFamilyPictorial = 5;
constexpr BYTE kPanoseMonospaced = 9;  // bProportion
// bSerifStyle: cove (2) to triangle (10) have serifs; normal, obtuse and perpendicular sans (11 to 13), flared
// (14) and rounded (15) strokes have none.
constexpr BYTE kPanoseFirstSerif = 2, kPanoseLastSerif = 10, kPanoseFirstSans = 11, kPanoseLastSans = 15;

// The IBM font classes (the high byte of sFamilyClass) and the family each stands for; 0 (no class), 6 and 11
// (reserved) and 13 to 15 say nothing.
constexpr struct {
    int ibmClass;
    BYTE family;
} kIbmClasses[] = {
    {1, FF_ROMAN},        // oldstyle serifs
    {2, FF_ROMAN},        // transitional serifs
    {3, FF_ROMAN},        // modern serifs
    {4, FF_ROMAN},        // clarendon serifs
    {5, FF_ROMAN},        // slab serifs
    {7, FF_ROMAN},        // freeform serifs
    {8, FF_SWISS},        // sans serif
    {9, FF_DECORATIVE},   // ornamentals
    {10, FF_SCRIPT},      // scripts
    {12, FF_DECORATIVE},  // symbolic
};

}  // namespace

BYTE FaceFamilyClass(const FaceClassData& data)
{
    if (data.fixedPitch) return FF_MODERN;
    if (!data.hasOs2) return FF_DONTCARE;
    switch (data.panose[0]) {
    case kPanoseFamilyScript: return FF_SCRIPT;
    case kPanoseFamilyDecorative:
    case kPanoseFamilyPictorial: return FF_DECORATIVE;
    case kPanoseFamilyText: {
        if (data.panose[3] == kPanoseMonospaced) return FF_MODERN;
        const BYTE serif = data.panose[1];
        if (serif >= kPanoseFirstSerif && serif <= kPanoseLastSerif) return FF_ROMAN;
        if (serif >= kPanoseFirstSans && serif <= kPanoseLastSans) return FF_SWISS;
        break;
    }
    default: break;
    }
    const int ibmClass = (data.ibmClass >> 8) & 0xFF;
    for (const auto& row : kIbmClasses)
        if (row.ibmClass == ibmClass) return row.family;
    return FF_DONTCARE;
}

FaceClassData ClassDataOf(FT_Face face)
{
    FaceClassData data;
    if (!face) return data;
    data.fixedPitch = FT_IS_FIXED_WIDTH(face);
    // A table shorter than the first version's has no sFamilyClass or PANOSE: FreeType gives none then.
    if (auto* os2 = static_cast<TT_OS2*>(DrawLib().FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF) {
        data.hasOs2 = true;
        data.ibmClass = os2->sFamilyClass;
        static_assert(sizeof os2->panose == sizeof data.panose);
        std::memcpy(data.panose, os2->panose, sizeof data.panose);
    }
    return data;
}

BYTE FamilyClassOfFile(const std::string& path, int index)
{
    const DrawFunctions& ft = DrawLib();
    FT_Library library = nullptr;
    if (path.empty() || index < 0 || ft.FT_Init_FreeType(&library) != 0) return FF_DONTCARE;
    FT_Face face = nullptr;
    BYTE family = FF_DONTCARE;
    if (ft.FT_New_Face(library, path.c_str(), FT_Long(index), &face) == 0) {
        family = FaceFamilyClass(ClassDataOf(face));
        ft.FT_Done_Face(face);
    }
    ft.FT_Done_FreeType(library);
    return family;
}

}  // namespace qvp::gdi
