// The drawing libraries (cairo, pixman, FreeType, fontconfig, HarfBuzz, libpng), opened by their sonames on
// the first drawing call instead of being linked, cairo only at the first call that draws through it: a
// program that never draws (most runs of the host, the spooler's side of a job) does not load them and their
// two dozen dependencies at start. Code of the engine calls them through DrawLib(); its objects are made only
// after DrawLibrariesReady() (or, for objects that never reach cairo, BaseLibrariesReady()) said yes, so a
// missing library fails the call that would have made the first object, the Windows way, instead of a later
// call.
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <hb.h>
#include <pixman.h>
#include <png.h>

#include <string>

#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H

// Every function of the six that the engine calls, with the library it comes from.
#define QV_DRAW_FUNCTIONS(X)                        \
    X(Cairo, cairo_close_path)                      \
    X(Cairo, cairo_create)                          \
    X(Cairo, cairo_curve_to)                        \
    X(Cairo, cairo_destroy)                         \
    X(Cairo, cairo_fill)                            \
    X(Cairo, cairo_image_surface_create)            \
    X(Cairo, cairo_image_surface_create_for_data)   \
    X(Cairo, cairo_image_surface_get_data)          \
    X(Cairo, cairo_image_surface_get_stride)        \
    X(Cairo, cairo_line_to)                         \
    X(Cairo, cairo_move_to)                         \
    X(Cairo, cairo_set_antialias)                   \
    X(Cairo, cairo_set_dash)                        \
    X(Cairo, cairo_set_fill_rule)                   \
    X(Cairo, cairo_set_line_cap)                    \
    X(Cairo, cairo_set_line_join)                   \
    X(Cairo, cairo_set_line_width)                  \
    X(Cairo, cairo_set_miter_limit)                 \
    X(Cairo, cairo_status_to_string)                \
    X(Cairo, cairo_stroke)                          \
    X(Cairo, cairo_surface_destroy)                 \
    X(Cairo, cairo_surface_flush)                   \
    X(Cairo, cairo_surface_mark_dirty)              \
    X(Cairo, cairo_surface_status)                  \
    X(Cairo, cairo_surface_write_to_png)            \
    X(Cairo, cairo_translate)                       \
    X(Pixman, pixman_region32_clear)                \
    X(Pixman, pixman_region32_contains_point)       \
    X(Pixman, pixman_region32_copy)                 \
    X(Pixman, pixman_region32_equal)                \
    X(Pixman, pixman_region32_extents)              \
    X(Pixman, pixman_region32_fini)                 \
    X(Pixman, pixman_region32_init)                 \
    X(Pixman, pixman_region32_init_rect)            \
    X(Pixman, pixman_region32_init_rects)           \
    X(Pixman, pixman_region32_intersect)            \
    X(Pixman, pixman_region32_intersect_rect)       \
    X(Pixman, pixman_region32_not_empty)            \
    X(Pixman, pixman_region32_rectangles)           \
    X(Pixman, pixman_region32_subtract)             \
    X(Pixman, pixman_region32_translate)            \
    X(Pixman, pixman_region32_union)                \
    X(Pixman, pixman_region32_union_rect)           \
    X(FreeType, FT_Done_Face)                       \
    X(FreeType, FT_Done_FreeType)                   \
    X(FreeType, FT_Get_Char_Index)                  \
    X(FreeType, FT_Get_Font_Format)                 \
    X(FreeType, FT_Get_Kerning)                     \
    X(FreeType, FT_Get_Sfnt_Table)                  \
    X(FreeType, FT_Init_FreeType)                   \
    X(FreeType, FT_Load_Glyph)                      \
    X(FreeType, FT_New_Face)                        \
    X(FreeType, FT_New_Memory_Face)                 \
    X(FreeType, FT_Outline_Decompose)               \
    X(FreeType, FT_Set_Charmap)                     \
    X(Fontconfig, FcConfigAppFontAddDir)            \
    X(Fontconfig, FcConfigCreate)                   \
    X(Fontconfig, FcConfigDestroy)                  \
    X(Fontconfig, FcConfigGetConfigDirs)            \
    X(Fontconfig, FcConfigGetConfigFiles)           \
    X(Fontconfig, FcConfigGetCurrent)               \
    X(Fontconfig, FcConfigGetFontDirs)              \
    X(Fontconfig, FcConfigParseAndLoadFromMemory)   \
    X(Fontconfig, FcConfigSubstitute)               \
    X(Fontconfig, FcDefaultSubstitute)              \
    X(Fontconfig, FcFontList)                       \
    X(Fontconfig, FcFontMatch)                      \
    X(Fontconfig, FcFontSetDestroy)                 \
    X(Fontconfig, FcGetVersion)                     \
    X(Fontconfig, FcInitLoadConfigAndFonts)         \
    X(Fontconfig, FcObjectSetBuild)                 \
    X(Fontconfig, FcObjectSetDestroy)               \
    X(Fontconfig, FcPatternAddInteger)              \
    X(Fontconfig, FcPatternAddString)               \
    X(Fontconfig, FcPatternCreate)                  \
    X(Fontconfig, FcPatternDestroy)                 \
    X(Fontconfig, FcPatternGetBool)                 \
    X(Fontconfig, FcPatternGetInteger)              \
    X(Fontconfig, FcPatternGetString)               \
    X(Fontconfig, FcStrListDone)                    \
    X(Fontconfig, FcStrListNext)                    \
    X(Fontconfig, FcWeightFromOpenType)             \
    X(Fontconfig, FcWeightToOpenType)               \
    X(HarfBuzz, hb_blob_create)                     \
    X(HarfBuzz, hb_blob_destroy)                    \
    X(HarfBuzz, hb_buffer_add_utf16)                \
    X(HarfBuzz, hb_buffer_allocation_successful)    \
    X(HarfBuzz, hb_buffer_create)                   \
    X(HarfBuzz, hb_buffer_destroy)                  \
    X(HarfBuzz, hb_buffer_get_glyph_infos)          \
    X(HarfBuzz, hb_buffer_get_glyph_positions)      \
    X(HarfBuzz, hb_buffer_guess_segment_properties) \
    X(HarfBuzz, hb_buffer_set_direction)            \
    X(HarfBuzz, hb_face_create)                     \
    X(HarfBuzz, hb_face_destroy)                    \
    X(HarfBuzz, hb_face_get_glyph_count)            \
    X(HarfBuzz, hb_face_get_upem)                   \
    X(HarfBuzz, hb_font_create)                     \
    X(HarfBuzz, hb_font_destroy)                    \
    X(HarfBuzz, hb_font_set_scale)                  \
    X(HarfBuzz, hb_shape)                           \
    X(Png, png_create_info_struct)                  \
    X(Png, png_create_write_struct_2)               \
    X(Png, png_destroy_write_struct)                \
    X(Png, png_get_error_ptr)                       \
    X(Png, png_get_mem_ptr)                         \
    X(Png, png_init_io)                             \
    X(Png, png_set_IHDR)                            \
    X(Png, png_set_compression_level)               \
    X(Png, png_set_filter)                          \
    X(Png, png_set_longjmp_fn)                      \
    X(Png, png_write_end)                           \
    X(Png, png_write_info)                          \
    X(Png, png_write_row)

namespace qvp::gdi {

struct DrawFunctions {
#define QV_DRAW_MEMBER(library, name) decltype(&::name) name = nullptr;
    QV_DRAW_FUNCTIONS(QV_DRAW_MEMBER)
#undef QV_DRAW_MEMBER
};

// Opens the six libraries on the first call and answers from then on whether every function was found;
// false leaves the reason (the library or the function that is missing) in *why. Thread-safe; the libraries
// stay loaded for the life of the process. Whatever makes a cairo object asks this first.
bool DrawLibrariesReady(std::string* why = nullptr);

// The same for the libraries of regions, fonts and PNG files, every one but cairo: enough for an object
// that never draws through cairo (a device's surface, a clip of rectangles, the list of fonts), so that a
// program that draws nothing itself does not load cairo and the X libraries it brings.
bool BaseLibrariesReady(std::string* why = nullptr);

// The functions; cairo's are there once DrawLibrariesReady said yes. Called without the other libraries (a
// path that made no object through either), it ends the process with the reason on standard error rather
// than call through a null pointer.
const DrawFunctions& DrawLib();

}  // namespace qvp::gdi
