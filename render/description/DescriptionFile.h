// The in-memory files of a model's binary render description: the ".ddd" and its companion ".cdd", each held
// as a private copy of its bytes with a read cursor, and the pool of text buffers the two share.
//
// Statuses of every open, read and lookup operation on them (a 16-bit value):
//   kDescriptionOk        0  success
//   kDescriptionBad       1  bad argument, file not loaded, bad format, a read past the end of the file, or a
//                            record type without a parser
//   kDescriptionNotFound  2  no such record, index out of range, missing optional part
//   kDescriptionNoMemory  4  out of memory or no free pool buffer
//
// Threads: a file's read position and its pool are used by one thread at a time; each bundle is independent,
// so bundles of several models (or several bundles of one) are read at once on different threads.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

inline constexpr WORD kDescriptionOk = 0;
inline constexpr WORD kDescriptionBad = 1;
inline constexpr WORD kDescriptionNotFound = 2;
inline constexpr WORD kDescriptionNoMemory = 4;

// One reusable text buffer of the pool.
struct StringPoolBuffer {
    WORD capacity = 0;       // bytes
    std::vector<BYTE> data;  // empty until first used
    DWORD inUse = 0;
};

// The text buffers and the resource library of one bundle, made by the ".ddd"'s record and shared with the
// ".cdd"'s. The references-enabled flag only goes from 1 to 0: once the description's own library failed to
// load, every later reference body of the pair is decoded as complemented text.
struct StringPool {
    StringPoolBuffer buffers[4];
    DWORD referencesEnabled = 1;
    HMODULE resourceLibrary = nullptr;  // loaded on first use, freed with the pool
    // Where the string-resource libraries named by the description are looked for, with its closing '\':
    // the folder of the ".ddd", which is the driver folder that holds the rendering plug-in and the model's
    // resource libraries. Empty: libraries are not loaded.
    std::u16string libraryFolder;
};

// One loaded file of the pair.
struct DescriptionFile {
    DWORD loaded = 0;                      // non-zero while data holds the file's bytes; every read checks it
    std::vector<BYTE> data;                // the whole file
    DWORD size = 0;                        // bytes in data
    DWORD position = 0;                    // the read cursor, an offset into data
    DWORD fileVersion = 0;                 // major << 24 | minor << 16 | build, from the header
    DWORD formatLevel = 0;                 // the header's format level: the record parsers read optional fields by it
    DescriptionFile* companion = nullptr;  // in the ".cdd"'s record, the ".ddd"'s; null in the ".ddd"'s
    StringPool* stringPool = nullptr;      // owned by the ".ddd"'s record, shared by the ".cdd"'s
    std::u16string baseName;               // file name (no folder) of the ".cdd"
};

// The opened pair of one printer. Both records are owned by it.
struct DescriptionData {
    DescriptionFile* ddd = nullptr;
    DescriptionFile* cdd = nullptr;
};
