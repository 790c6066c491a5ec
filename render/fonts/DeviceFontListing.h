// What qvhost's "plugin" command shows of the device fonts: every device font of a PDEV with its number, face,
// family and key metrics, and the device font code the substitution chooses for a TrueType face. Each line is
// one name and one value: the name never holds a space, the value may (a face name does).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Qvrend {

struct RenderPdev;
struct SubstituteRequest;

using FontListingLines = std::vector<std::pair<std::string, std::string>>;

// "fonts.records N", "fonts.published N", then for each entry i (1-based: the published fonts first, then the
// others, as the engine numbers faces) "font.i.NAME VALUE" lines: record, number, published, face, family,
// charSet, pitchFamily, weight, italic, average, maximum, ascender, descender, first, last, kerningPairs,
// lookup. Texts are UTF-8.
void ListDeviceFonts(const RenderPdev* pdev, FontListingLines* lines);

// Reads "FACE[,bold][,italic]" (UTF-8): the face as a TrueType font of the host would ask, a Japanese face
// (any character beyond ASCII) in the Shift-JIS character set, every other in the ANSI one, variable pitch,
// weight 700 with "bold", italic with "italic". False for an empty face or another word.
bool ParseSubstituteSpec(const std::string& spec, SubstituteRequest* request);
// "substitute.N.face FACE" and "substitute.N.code CODE" (N the face's 1-based place on the command line) with
// the chosen font's code as 0xNNNN, or "none" when no font replaces the face. False (nothing added) for a
// face argument ParseSubstituteSpec refuses or when the substitution fails.
bool ListSubstitution(RenderPdev* pdev, unsigned number, const std::string& spec, FontListingLines* lines);

}  // namespace Qvrend
