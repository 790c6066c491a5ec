#include "gdi/PngFile.h"

#include <setjmp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gdi/DrawLibraries.h"
#include "qvplatform/LargeBlocks.h"

namespace qvp::gdi {

namespace {

// libpng's message of the failure that ends a write, kept for the caller; libpng then returns to the write's
// set-jump point.
void Failed(png_structp png, png_const_charp message)
{
    auto* why = static_cast<std::string*>(DrawLib().png_get_error_ptr(png));
    if (why) *why = message ? message : "libpng failed";
}

void Warned(png_structp, png_const_charp) {}

// The memory of one write: libpng's blocks and its deflater's (some 300 KiB at level 1, most of it the
// deflater's window and tables) taken one after another from one mapped block, which costs one large page
// instead of a fault for each small one. A block that does not fit comes from the C library.
struct Arena {
    BYTE* base = nullptr;
    size_t size = 0;
    size_t used = 0;
};
constexpr size_t kArenaBytes = size_t{1} << 20;

png_voidp Allocate(png_structp png, png_alloc_size_t bytes)
{
    auto* arena = static_cast<Arena*>(DrawLib().png_get_mem_ptr(png));
    const size_t rounded = (size_t(bytes) + 15) & ~size_t{15};
    if (arena && arena->base && rounded >= bytes && rounded <= arena->size - arena->used) {
        void* block = arena->base + arena->used;
        arena->used += rounded;
        return block;
    }
    return std::malloc(bytes);
}

void Release(png_structp png, png_voidp block)
{
    auto* arena = static_cast<Arena*>(DrawLib().png_get_mem_ptr(png));
    const auto* at = static_cast<const BYTE*>(block);
    if (arena && arena->base && at >= arena->base && at < arena->base + arena->size) return;
    std::free(block);
}

// The header and the rows. A failure inside libpng comes back here through longjmp, so nothing in this frame
// has a destructor and nothing set before the set-jump point changes after it.
bool WriteRows(png_structp png, png_infop info, FILE* file, LONG width, LONG height, PngRowSource rows, void* context,
               uint32_t* scratch, BYTE* row)
{
    const DrawFunctions& lib = DrawLib();
    if (setjmp(*lib.png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) return false;
    lib.png_init_io(png, file);
    lib.png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    lib.png_set_compression_level(png, 1);
    lib.png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    lib.png_write_info(png, info);
    for (LONG y = 0; y < height; ++y) {
        const uint32_t* from = rows(context, y, scratch);
        for (LONG x = 0; x < width; ++x) {
            row[3 * x] = BYTE(from[x] >> 16);
            row[3 * x + 1] = BYTE(from[x] >> 8);
            row[3 * x + 2] = BYTE(from[x]);
        }
        lib.png_write_row(png, row);
    }
    lib.png_write_end(png, info);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, LONG width, LONG height, PngRowSource rows, void* context, std::string* error)
{
    std::string why;
    auto fail = [&](const std::string& reason) {
        if (error) *error = "cannot write " + path + ": " + reason;
        return false;
    };
    if (!DrawLibrariesReady(&why)) return fail(why);
    if (width <= 0 || height <= 0 || !rows) return fail("the picture has no pixels");
    std::vector<BYTE> row(size_t(width) * 3);
    std::vector<uint32_t> scratch(static_cast<size_t>(width));
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail(std::strerror(errno));
    const DrawFunctions& lib = DrawLib();
    Arena arena;
    arena.base = static_cast<BYTE*>(AllocateMappedBlock(kArenaBytes, false));
    if (arena.base) arena.size = kArenaBytes;
    png_structp png =
        lib.png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &why, &Failed, &Warned, &arena, &Allocate, &Release);
    png_infop info = png ? lib.png_create_info_struct(png) : nullptr;
    bool written = info && WriteRows(png, info, file, width, height, rows, context, scratch.data(), row.data());
    if (png) lib.png_destroy_write_struct(&png, info ? &info : nullptr);
    FreeBlock(arena.base);
    if (!png || !info) why = "out of memory";
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    if (written && !flushed) why = std::strerror(errno);
    const bool closed = std::fclose(file) == 0;
    if (written && flushed && !closed) why = std::strerror(errno);
    if (written && flushed && closed) return true;
    // Nothing half written is left behind.
    std::remove(path.c_str());
    return fail(why);
}

}  // namespace qvp::gdi
