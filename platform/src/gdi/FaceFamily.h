// The family class of a face (FF_ROMAN, FF_SWISS ...) from its own data, for the pitch-and-family bytes the
// engine and the screen's fonts report (FaceFamilyClass in qvplatform/Engine.h decides).
#pragma once

#include <string>

#include "gdi/DrawLibraries.h"
#include "qvplatform/Engine.h"

namespace qvp::gdi {

// What an open FreeType face's OS/2 table says; a face without the table (Type 1, bare CFF) says only its pitch.
FaceClassData ClassDataOf(FT_Face face);

// The family class of face `index` of a font file, or FF_DONTCARE when FreeType cannot open it. Needs
// BaseLibrariesReady. Reads the file's tables: for the listing of the host's faces, not for every call.
BYTE FamilyClassOfFile(const std::string& path, int index);

}  // namespace qvp::gdi
