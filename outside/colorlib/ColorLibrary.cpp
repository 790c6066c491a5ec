// Stand-in for the driver family's outside colour library, which adjusts a group of images page by page. See
// README.md beside this file for what it does and the record of calls it keeps.
//
// Built a second time with QVOKR_MINIMAL as a library that lacks OKR_ColorConvert32, as an incomplete install
// would.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "qvplatform/Platform.h"
#include "win/types.h"

#define QV_OUTSIDE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The record of calls, on the root's drive C.
constexpr char16_t kRecordPath[] = u"C:\\QvOkr\\calls.txt";

struct Group {
    uint8_t mode = 0;
    bool open = false;
    uint8_t low[3] = {255, 255, 255};
    uint8_t high[3] = {0, 0, 0};
};

std::mutex g_lock;
// One group per handle; the handle is the address of its group.

void Record(const std::string& line)
{
    const std::string path = qvp::MapPath(kRecordPath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

Group* FromHandle(uint64_t handle) { return reinterpret_cast<Group*>(static_cast<uintptr_t>(handle)); }

#ifndef QVOKR_MINIMAL
// The convert entry's level stretch; the minimal build has no convert entry.
uint8_t Stretch(uint8_t v, uint8_t low, uint8_t high)
{
    if (high <= low) return v;
    const int clamped = std::clamp<int>(v, low, high);
    return static_cast<uint8_t>(((clamped - low) * 255 + (high - low) / 2) / (high - low));
}
#endif

}  // namespace

QV_OUTSIDE_EXPORT uint64_t OKR_LoadOKR32(const WCHAR* dataPath)
{
    const std::string path = dataPath ? qvp::MapPath(dataPath) : std::string();
    std::error_code ec;
    const bool present = !path.empty() && std::filesystem::is_regular_file(path, ec);
    Record(std::string("load ") + (dataPath ? qvp::ToUtf8(dataPath) : "(none)") + (present ? "" : " missing"));
    if (!present) return 0;
    return reinterpret_cast<uintptr_t>(new Group);
}

QV_OUTSIDE_EXPORT void OKR_FreeOKR32(uint64_t handle)
{
    Record("free");
    delete FromHandle(handle);
}

QV_OUTSIDE_EXPORT int OKR_CreateParam_Begin32(uint64_t handle, uint8_t mode)
{
    if (!handle) return -1;
    std::lock_guard<std::mutex> hold(g_lock);
    Group* group = FromHandle(handle);
    *group = Group{};
    group->mode = mode;
    group->open = true;
    Record("begin " + std::to_string(mode));
    return 0;
}

QV_OUTSIDE_EXPORT int OKR_CreateParam32(uint64_t handle, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!handle || !pixels || width < 0 || height < 0) return -1;
    std::lock_guard<std::mutex> hold(g_lock);
    Group* group = FromHandle(handle);
    if (!group->open) return -1;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i)
        for (int ch = 0; ch < 3; ++ch) {
            group->low[ch] = std::min(group->low[ch], pixels[i * 3 + ch]);
            group->high[ch] = std::max(group->high[ch], pixels[i * 3 + ch]);
        }
    Record("param " + std::to_string(width) + "x" + std::to_string(height));
    return 0;
}

QV_OUTSIDE_EXPORT int OKR_CreateParam_End32(uint64_t handle)
{
    if (!handle) return -1;
    std::lock_guard<std::mutex> hold(g_lock);
    Group* group = FromHandle(handle);
    if (!group->open) return -1;
    if (group->mode == 2) {
        // One range for all three channels: the colours keep their balance.
        const uint8_t low = *std::min_element(group->low, group->low + 3);
        const uint8_t high = *std::max_element(group->high, group->high + 3);
        std::fill(group->low, group->low + 3, low);
        std::fill(group->high, group->high + 3, high);
    }
    bool full = true;
    for (int ch = 0; ch < 3; ++ch) full = full && group->low[ch] == 0 && group->high[ch] == 255;
    Record(std::string("end ") + (full ? "1" : "0"));
    return full ? 1 : 0;
}

QV_OUTSIDE_EXPORT void OKR_DeleteParam32(uint64_t handle)
{
    Record("delete");
    if (!handle) return;
    std::lock_guard<std::mutex> hold(g_lock);
    FromHandle(handle)->open = false;
}

#ifndef QVOKR_MINIMAL
QV_OUTSIDE_EXPORT int OKR_ColorConvert32(uint64_t handle, const uint8_t* source, uint8_t* destination, int32_t width,
                                         int32_t height)
{
    if (!handle || !source || !destination || width < 0 || height < 0) return -1;
    std::lock_guard<std::mutex> hold(g_lock);
    const Group* group = FromHandle(handle);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count * 3; ++i) destination[i] = Stretch(source[i], group->low[i % 3], group->high[i % 3]);
    Record("convert " + std::to_string(width) + "x" + std::to_string(height));
    return 0;
}
#endif
