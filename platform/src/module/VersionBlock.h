// Windows' version resource (VS_VERSIONINFO): the block a bundle's "version" object becomes, and the walk through a
// block that VerQueryValueW answers from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win/types.h"

namespace qvp::version {

// The texts of a version resource and the one language and code page of its string table.
struct VersionTexts {
    std::vector<std::pair<std::u16string, std::u16string>> strings;  // name, value
    WORD language = 0x0409;
    WORD codePage = 1200;
};

// A version block's wLength is a WORD: no block is larger.
constexpr size_t kMostBlockBytes = 0xFFFF;

// The block in Windows' binary layout: VS_VERSIONINFO with its VS_FIXEDFILEINFO (file and product versions read
// from the leading "a.b.c.d" numbers of "FileVersion" and "ProductVersion"), a StringFileInfo with one string table
// and a VarFileInfo with its one translation. False with *why when it would be larger than kMostBlockBytes.
bool WriteBlock(const VersionTexts& texts, std::vector<uint8_t>* block, std::string* why);

// The value of the node a sub-block path names ("\" the root's VS_FIXEDFILEINFO, "\VarFileInfo\Translation",
// "\StringFileInfo\040904B0\NAME"; names compare without regard to case) in a block of at most `size` bytes: its
// address and its wValueLength. Every node read lies inside the block and inside its parent, so an answer never
// points outside the block; false when the path names no node.
bool FindValue(const BYTE* block, size_t size, std::u16string_view path, const void** value, UINT* length);

}  // namespace qvp::version
