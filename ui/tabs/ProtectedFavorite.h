// The settings of a sheet applied in a protected browser process on the PostScript core, kept as the built-in
// favourite "Previous": such a process cannot keep them in the document's own settings.
#pragma once

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

// Stores the current value of every favourites feature as "Previous" when "PDLKind" is "PS" and
// "IsIEProtectedProcess" is "True"; nothing otherwise. What the store answers is not used.
void SaveProtectedModeFavorite(Qvpf::IDataMgr* dataMgr);

}  // namespace Qvui
