// The form folder: a form-registration job keeps a copy of its data there, so the folder is made with all
// its parent folders before the copy is written. A folder that cannot be made is asked about: OK goes on
// without the copy, Cancel stops the job. Where no one can answer the box (the spooler's position) it is
// taken as OK, as the form copy is not what the user printed.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace Qvrend {

// Results of EnsureFormFolder and CreateFolderOrAsk.
inline constexpr int kFormFolderMade = 0;
inline constexpr int kFormFolderSkipped = -1;    // could not be made; the user chose to go on without it
inline constexpr int kFormFolderCancelled = -2;  // could not be made; the user chose to stop

// The resource strings of the box: its caption and text.
inline constexpr UINT kFormFolderCaptionId = 4111;
inline constexpr UINT kFormFolderTextId = 4112;

// The folders EnsureFormFolder makes for `path`, in order: every level that ends at a separator ('\', '/'
// or the yen sign 0xA5 that Japanese code pages show for '\'), then the whole path when it does not end in
// one. A drive ("C:") is never one of them, nor are the server and the share of a network path
// ("\\server\share\…"). Separators come out as '\'.
std::vector<std::u16string> FormFolderLevels(const WCHAR* path);

// Makes each level of FormFolderLevels(path) with CreateFolderOrAsk and stops at the first that is not
// made. kFormFolderMade when every level exists or was made.
int EnsureFormFolder(HMODULE resourceModule, const WCHAR* path);
// CreateDirectoryW with a descriptor that gives the user alone access (a private folder, mode 0700 here); a
// folder that is there already counts as made and keeps its access. Otherwise the box (caption and text
// from the module's strings 4111 and 4112) asks: OK kFormFolderSkipped, any other answer
// kFormFolderCancelled.
int CreateFolderOrAsk(HMODULE resourceModule, const WCHAR* path);

}  // namespace Qvrend
