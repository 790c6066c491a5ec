// Render description pairs made of arbitrary bytes: the input is a u16 length (little-endian), that many bytes
// of ".ddd", and the rest as the ".cdd". Every property, record type and text is read as the rendering plug-in
// reads them. The description's string-resource library (references to library 1) and a second library are
// set up once in the private root; each input's pair shares that pool.
#include <cstdint>
#include <string>
#include <vector>

#define QVFUZZ_OWN_INITIALIZE
#include "FuzzPlatform.h"
#include "render/description/DescriptionData.h"
#include "render/description/DescriptionReader.h"

namespace {

StringPool& SharedPool()
{
    static StringPool pool;
    return pool;
}

// Up to this many records of a type are read, so that an input's time stays within what its size allows.
constexpr WORD kRecordsPerType = 256;

void ReadEverything(DescriptionFile* ddd, DescriptionFile* cdd)
{
    for (WORD type : {kDescriptionBinType, kDescriptionMediaType, kDescriptionPaperType, kDescriptionFontType,
                      kDescriptionSizePairType, WORD{3}}) {
        for (WORD position = 1; position <= kRecordsPerType; ++position) {
            for (BOOL full : {TRUE, FALSE}) {
                DescriptionRecord* record = nullptr;
                const WORD s = ReadDescriptionRecord(full, ddd, cdd, type, position, &record);
                if (s == kDescriptionOk) {
                    const DescriptionPair *first = nullptr, *second = nullptr;
                    GetPaperRecordParts(record, &first, &second);
                }
                FreeDescriptionRecord(&record, -1);
                if (s != kDescriptionOk) position = kRecordsPerType;
            }
        }
    }
    for (WORD id : {WORD{1}, WORD{9}, WORD{262}}) {
        for (WORD item : {WORD{32769}, WORD{32770}, WORD{32771}}) {
            DescriptionRecord* record = nullptr;
            WORD type = 0;
            FindDescriptionRecordForItem(FALSE, ddd, cdd, item, &id, &record, &type);
            FreeDescriptionRecord(&record, -1);
        }
    }
    for (DescriptionFile* file : {ddd, cdd}) {
        for (WORD property = 0; property <= kDescriptionPropertyCount; ++property) {
            for (WORD index = 0; index < 3; ++index) {
                std::u16string text;
                GetPropertyText(file, property, index, &text);
                GetPropertyNumber(file, property, 4, index);
                BYTE item[8];
                ReadFixedProperty(file, property, 2, index, item);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qvfuzz::SetUpPlatform();
    const std::string strings = R"({"format": "qvresources/1", "strings": {"1": "one", "42": "forty-two"}})";
    qvfuzz::WriteInputFile("strings.dll", reinterpret_cast<const uint8_t*>(strings.data()), strings.size());
    const std::u16string second =
        qvfuzz::WriteInputFile("second.dll", reinterpret_cast<const uint8_t*>(strings.data()), strings.size());
    StringPool& pool = SharedPool();
    pool.libraryFolder = std::u16string(qvfuzz::kInputFolder) + u"\\";
    pool.resourceLibrary =
        LoadLibraryExW((pool.libraryFolder + u"strings.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!pool.resourceLibrary || second.empty()) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const size_t dddSize = std::min<size_t>(data[0] | data[1] << 8, size - 2);
    DescriptionFile ddd, cdd;
    ddd.data.assign(data + 2, data + 2 + dddSize);
    cdd.data.assign(data + 2 + dddSize, data + size);
    ddd.size = static_cast<DWORD>(ddd.data.size());
    cdd.size = static_cast<DWORD>(cdd.data.size());
    ddd.loaded = cdd.loaded = 1;
    StringPool& pool = SharedPool();
    pool.referencesEnabled = 1;
    ddd.stringPool = cdd.stringPool = &pool;
    cdd.companion = &ddd;
    if (LoadDescriptionVersion(&ddd) == kDescriptionOk && LoadDescriptionVersion(&cdd) == kDescriptionOk)
        ReadEverything(&ddd, &cdd);
    // The pool is the program's: the files let go of it before they are closed.
    ddd.stringPool = cdd.stringPool = nullptr;
    CloseDescriptionFile(&cdd);
    CloseDescriptionFile(&ddd);
    return 0;
}
