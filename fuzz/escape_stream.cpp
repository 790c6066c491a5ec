// An escape record stream as the rendering plug-in receives it, by escape and as the content of a hand-over
// file: the walk may read only within the stream, a stream it refuses applies nothing, and a file that was read
// is gone afterwards.
#include <cstdint>
#include <fstream>
#include <vector>

#include "FuzzPlatform.h"
#include "render/escape/EscapeStream.h"
#include "render/escape/HandOverFile.h"
#include "render/pdev/OemPDEV.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::PrivateFolder();
    // A buffer of exactly the input's length, so that the sanitizer sees any read beyond it.
    std::vector<BYTE> bytes(data, data + size);
    const bool whole = Qvrend::WalkEscapeStream(bytes.data(), bytes.size(), nullptr);
    Qvrend::DocumentInfoUni info;
    const int parsed = info.ParseEscapeStream(nullptr, static_cast<DWORD>(size), bytes.data(), nullptr);
    if (!whole && (parsed != -1 || info.statusReceived || info.jobInfoReceived || !info.storedSettings.empty()))
        __builtin_trap();

    // The same bytes as the user's hand-over file.
    static const std::u16string path = Qvpf::JobInfoFolder() + std::u16string(166, u'0') + u".qif";
    if (path.size() <= 170) abort();
    {
        std::ofstream out(qvp::MapPath(path), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) abort();
    }
    Qvrend::DocumentInfoUni fromFile;
    Qvpf::CEscapeStreamData reader;
    if (reader.ReadJobInfoFile(nullptr, &fromFile, path, nullptr) != static_cast<long>(size)) __builtin_trap();
    if (fromFile.statusBlob != info.statusBlob || fromFile.storedSettings != info.storedSettings) __builtin_trap();
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) __builtin_trap();
    return 0;
}
