// Paths and clipping: the engine's path drawing calls (DrvStrokePath, DrvFillPath, DrvStrokeAndFillPath and,
// on the device surface, DrvLineTo) written as operators of the device data stream, and the device's clip kept
// in step with the clip object of every drawing call. Rectangles and ellipses go out as one operator each;
// other paths segment by segment. A clip path is kept as a private copy on the render record, so that the
// same clip in the next call costs a comparison and writes nothing.
//
// Threads: the calls of one PDEV come on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/ddi.h"

namespace Qvrend {

struct PdlOperatorLayer;
struct RenderPdev;

// RenderPdev::clipState.
inline constexpr uint32_t kClipNone = 0;
inline constexpr uint32_t kClipRect = 1;
inline constexpr uint32_t kClipPath = 2;
inline constexpr uint32_t kClipUnknown = 3;

// Modes of RenderPath.
inline constexpr int kPathStroke = 1;
inline constexpr int kPathFill = 2;
inline constexpr int kPathStrokeAndFill = 3;

// Kinds of ClassifyPath.
inline constexpr int kPathEllipse = 1;
inline constexpr int kPathRectangle = 2;
inline constexpr int kPathGeneral = 3;

// Answers of CompareClipPath.
inline constexpr int kClipCompareFailed = 0;
inline constexpr int kClipUnchanged = 1;
inline constexpr int kClipSaved = 2;
inline constexpr int kClipNotSaved = 3;

// One entry of a copied path record: a run of points as the path's enumeration gives it (PD_* flags). The
// entries of a record come first, then the points of all entries in order; two records are equal when their
// entries' flags and counts and their points are equal.
struct CopiedSubPath {
    uint32_t flags;
    uint32_t count;
    POINTFIX* points;
};
static_assert(sizeof(CopiedSubPath) == 16);

// The body of the path hooks: 1 drawn, 0 refused or a write failed, -1 when the record is not valid, the job
// has failed, the page cannot be drawn on or pending raster cannot be written. The hooks answer FALSE for
// anything but 1.
int RenderPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* strokeBrush,
               LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix, FLONG fillOptions,
               int mode);

// Brings the device's clip to the clip object's (none: the whole page). bounds (device pixels, right and
// bottom exclusive) may say where the drawing lies: a rectangle clip that holds it all needs no clip. A copied
// clip path (entries and count, as CopyPathRecords makes them) stands for the clip object's path. 1 or 0.
int SetClipState(RenderPdev* pdev, CLIPOBJ* clip, const RECTL* bounds, const CopiedSubPath* copy = nullptr,
                 uint32_t copySize = 0, uint32_t copyCount = 0);
// The state at the start of a page: unknown, so that the first clip begins with a reset, and no saved path.
void ResetClipState(RenderPdev* pdev);

// 'BA' and the sub-paths of a path object, or of copied entries when the path is null. A Bézier run whose
// points after its start are not a multiple of 3 fails with ERROR_INVALID_PARAMETER. 1 or 0.
int EmitPath(PdlOperatorLayer* layer, PATHOBJ* path, const CopiedSubPath* entries, uint32_t count);
// Whether the device already has this clip path (kClipUnchanged), or the saved copy was replaced and is to be
// written (kClipSaved), or it could not be kept and the path is to be written from where it came
// (kClipNotSaved); kClipCompareFailed on failure.
int CompareClipPath(RenderPdev* pdev, PATHOBJ* path, const CopiedSubPath* copy, uint32_t size, uint32_t count);
// The byte size of a path's copy and its count of entries; 0 for an empty path, or one whose copy would not
// fit 32 bits.
uint32_t MeasurePath(PATHOBJ* path, uint32_t* count);
// Fills a copied path record of `size` bytes and `count` entries; 0 when size or count is 0 or the path does
// not match them.
int CopyPathRecords(void* buffer, PATHOBJ* path, uint32_t size, uint32_t count);
int ClassifyPath(PATHOBJ* path, const LINEATTRS* lineAttributes, XFORMOBJ* transform, int mode);
// out = the world transform m followed by the page transform p (2 x 3 matrices a, b, c, d, e, f).
void CombineTransforms(float out[6], const float m[6], const float p[6]);

}  // namespace Qvrend
