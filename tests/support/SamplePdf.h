// PDF documents written by the tests' own code, for the print core's document flow: one page with a filled
// rectangle, a stroked polyline, a filled and stroked triangle, a filled curve, a JPEG image under a
// rectangular clip and a line of text in a standard font; or many pages of text and graphics for benchmarks.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/JpegWriter.h"

namespace qvtest {

// A 16 x 12 baseline JPEG, red on the left to blue on the right, at quality 90.
inline std::string GradientJpeg()
{
    constexpr int kWidth = 16, kHeight = 12;
    return WriteJpeg({.width = kWidth, .height = kHeight, .quality = 90, .hSample = 0, .vSample = 0},
                     [](int, unsigned char* row) {
                         for (int x = 0; x < kWidth; ++x) {
                             row[3 * x] = static_cast<unsigned char>(255 - x * 255 / (kWidth - 1));
                             row[3 * x + 1] = 0;
                             row[3 * x + 2] = static_cast<unsigned char>(x * 255 / (kWidth - 1));
                         }
                     });
}

// The content of the sample page (200 x 150 pt).
inline std::string SamplePageContent()
{
    return "q 0.9 0.1 0.1 rg 20 20 60 40 re f Q\n"
           "q 0 0 0.8 RG 3 w 1 J 1 j 100 20 m 180 60 l 120 90 l S Q\n"
           "q 0 0.6 0 rg 0 0 0 RG 2 w 30 80 m 60 130 l 90 80 l h B Q\n"
           "q 0.5 0 0.5 rg 150 100 m 170 140 190 100 170 80 c h f Q\n"
           "q 110 90 60 40 re W n 80 0 0 60 100 80 cm /Im1 Do Q\n"
           "BT /F1 14 Tf 0 0 0 rg 20 8 Td (Hello DDI) Tj ET\n";
}

// A PDF file of the given objects, numbered from 1 in order; object 1 is the catalog.
inline std::string PdfOf(const std::vector<std::string>& objects)
{
    std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A PDF of the given page contents, each page width x height points, with the font /F1 (Helvetica) and the
// image /Im1 (GradientJpeg) as resources of every page.
// A Letter page with one line of text at 24 points (72 700) in a TrueType font embedded whole from the file, under
// the PostScript name given (a subset's "ABCDEF+" prefix and all). Empty when the file cannot be read.
inline std::string EmbeddedFontPdf(const std::string& fontFile, const std::string& postscriptName,
                                   const std::string& text)
{
    std::ifstream in(fontFile, std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (program.empty()) return {};
    const std::string content = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET\n";
    return PdfOf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
         ">> >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
         "<< /Type /Font /Subtype /TrueType /BaseFont /" + postscriptName +
             " /FontDescriptor 6 0 R /Encoding /WinAnsiEncoding >>",
         "<< /Type /FontDescriptor /FontName /" + postscriptName +
             " /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 "
             "/FontFile2 7 0 R >>",
         "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream"});
}

inline std::string MakePdf(const std::vector<std::string>& pages, double width, double height)
{
    auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", v);
        return std::string(text);
    };
    std::string jpeg = GradientJpeg();
    std::vector<std::string> objects;
    std::string kids;
    int firstPage = 5;  // 1 catalog, 2 pages, 3 font, 4 image, then page and content pairs
    for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(firstPage + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 16 /Height 12 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /Filter /DCTDecode /Length " +
        std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream");
    for (size_t i = 0; i < pages.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(width) + " " + number(height) +
                          "] /Contents " + std::to_string(firstPage + 2 * i + 1) +
                          " 0 R /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >> >>");
        objects.push_back("<< /Length " + std::to_string(pages[i].size()) + " >>\nstream\n" + pages[i] + "endstream");
    }
    return PdfOf(objects);
}

inline std::string SamplePdf() { return MakePdf({SamplePageContent()}, 200, 150); }

// A page of text and graphics for benchmarks: forty lines of text, a grid of stroked and filled shapes and
// the image, varying with the page number.
inline std::string BusyPageContent(int page)
{
    std::string s;
    for (int i = 0; i < 40; ++i)
        s += "BT /F1 10 Tf 0 0 0 rg 40 " + std::to_string(760 - i * 12) + " Td (Page " + std::to_string(page) +
             ", line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog) Tj ET\n";
    for (int i = 0; i < 30; ++i) {
        int x = 40 + (i % 6) * 90, y = 60 + (i / 6) * 50;
        s += "q 0." + std::to_string(i % 10) + " 0.3 0.6 rg 0 0 0 RG 1.5 w " + std::to_string(x) + " " +
             std::to_string(y) + " 60 30 re B Q\n";
        s += "q 0 0 1 RG 0.8 w " + std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 30) +
             " " + std::to_string(y + 45) + " " + std::to_string(x + 60) + " " + std::to_string(y - 15) + " " +
             std::to_string(x + 80) + " " + std::to_string(y + 20) + " c S Q\n";
    }
    s += "q 400 300 150 100 re W n 160 0 0 120 395 290 cm /Im1 Do Q\n";
    return s;
}

}  // namespace qvtest
