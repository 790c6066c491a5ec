// Where an outside product's files may be loaded from: an absolute Windows path below one of the program
// folders ("C:\Program Files\…", "C:\Program Files (x86)\…", the folder names without regard to case), every
// part below it a plain name (no empty, "." or ".." part, no drive, stream, wildcard or control character).
// A registry value that an ordinary user can write names such paths; one of any other form is never used.
#pragma once

#include <string_view>

namespace Qvpf {

// Whether the path has that form; the file itself is not looked at.
bool IsProgramFolderPath(std::string_view path);
bool IsProgramFolderPath(std::u16string_view path);

}  // namespace Qvpf
