// JPEG data written by libjpeg from rows the caller fills, in the form a test or benchmark asks for.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// libjpeg's own INT32 (jmorecfg.h) clashes with the platform's; XMD_H tells libjpeg that one is declared.
#ifndef XMD_H
#define XMD_H
#endif
extern "C" {
#include <jpeglib.h>
}

namespace qvtest {

// How a JPEG is written.
struct JpegForm {
    int width = 40, height = 30;
    int components = 3;  // 1 gray, 3 RGB (stored as YCbCr unless rgb), 4 CMYK
    int quality = 85;
    // The first component's sampling factors (the others at 1 x 1); 0 keeps libjpeg's defaults.
    int hSample = 1, vSample = 1;
    int restartRows = 0;  // restart markers every that many MCU rows
    bool rgb = false;     // three components stored as RGB, without the colour transform
    bool progressive = false;
    bool arithmetic = false;
    bool adobe = false;
};

// `fill(y, row)` writes row y's samples, `components` bytes a pixel.
template <class Fill>
std::string WriteJpeg(const JpegForm& f, Fill fill)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = f.width;
    c.image_height = f.height;
    c.input_components = f.components;
    c.in_color_space = f.components == 1 ? JCS_GRAYSCALE : f.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    if (f.rgb) jpeg_set_colorspace(&c, JCS_RGB);
    jpeg_set_quality(&c, f.quality, TRUE);
    if (f.hSample > 0 && f.vSample > 0) {
        c.comp_info[0].h_samp_factor = f.hSample;
        c.comp_info[0].v_samp_factor = f.vSample;
        for (int i = 1; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    }
    c.restart_in_rows = f.restartRows;
    c.arith_code = f.arithmetic ? TRUE : FALSE;
    if (f.progressive) jpeg_simple_progression(&c);
    c.write_Adobe_marker = f.adobe ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(f.width) * f.components);
    for (int y = 0; y < f.height; ++y) {
        fill(y, row.data());
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

}  // namespace qvtest
