// Sheet sides and logical pages of a job of one logical page per sheet side: the page-begin and page-end
// operators, the page matrix that carries the application's page onto the sheet, the print-mode flags and
// the default font of a page.
//
// All operations answer 0 on success and -1 on failure unless said otherwise.
#pragma once

#include <cstdint>

#include "render/job/JobState.h"

namespace Qvrend {

struct RenderPdev;

inline constexpr uint16_t kOpLogicalPageEnd = 0x4642;   // "FB"
inline constexpr uint16_t kOpPhysicalPageEnd = 0x4544;  // "ED"
inline constexpr uint16_t kOpDualColor = 0x454A;        // "EJ"

// Opens a sheet side and begins its page.
int StartLogicalPage(RenderPdev* pdev);
// Ends the open logical page (or writes an empty one when none was begun), counts it and ends the side when
// its cells are full.
int EndLogicalPage(RenderPdev* pdev);
// Ends the open sheet side; fails while a logical page is open.
int EndPhysicalPage(RenderPdev* pdev);
int EmitPageBegin(RenderPdev* pdev);
// "Ec", "AA" and "EJ" of a page begin, and the page's entry in the job information.
int EmitPageSetup(RenderPdev* pdev, uint8_t colour, uint8_t bin, uint8_t paperCode, float width, float length,
                  uint32_t orientationCode);
int EmitLogicalPageEnd(RenderPdev* pdev);
int EmitPhysicalPageEnd(RenderPdev* pdev);
int EmitPageTransform(RenderPdev* pdev);
int EmitPrintModeFlags(RenderPdev* pdev);
int SelectDefaultFont(RenderPdev* pdev);
int ResetGraphicsState(RenderPdev* pdev, bool force);
// The page matrix, written only while a sheet side is open; always 0.
int SetPageMatrix(RenderPdev* pdev, const float matrix[6]);

// The "EJ" colour bits of a dual-colour job; 0 for none.
uint8_t DualColorBits(uint32_t dualColor, uint32_t dualColorMode);

// Matrices: six floats (m11, m12, m21, m22, dx, dy) applied to row vectors; `a then b` applies a first.
void MultiplyMatrix(float out[6], const float a[6], const float b[6]);

// The matrix of a page of one cell: the page's printable area scaled into the output paper's printable area
// and put at the layout's placement (mirrored on the back side, 1, of a duplex sheet), in points of the
// sheet. -1 for a layout without resolution or without paper, or a side other than 0 and 1.
int LayoutPageMatrix(const PageLayout& layout, uint32_t side, float out[6]);
int ComputeCellTransform(RenderPdev* pdev, float out[6]);

}  // namespace Qvrend
