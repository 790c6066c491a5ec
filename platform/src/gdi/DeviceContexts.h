// The device contexts of the screen that are live in this process, for the handle counts.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "win/types.h"

namespace qvp::printcore {
class PrinterDc;
}

namespace qvp::gdi {

// The one screen as the settings describe it now (win/gdi.h names the settings and their defaults).
struct Screen {
    int dpiX = 96;
    int dpiY = 96;
    int width = 1920;
    int height = 1080;
    int bits = 32;
};
Screen CurrentScreen();

// Device contexts from GetDC, CreateDCW and CreateICW not yet released or deleted.
std::size_t OpenDeviceContextCount();
// Whether the handle is a live screen device context (or information context).
bool IsScreenContext(HDC hdc);
// Whether the handle is a live information context of a printer; *fonts are then its resident fonts, as its
// description names them.
bool IsPrinterContext(HDC hdc, std::vector<std::u16string>* fonts);

// The font or brush selected into a live context (null: the context's stock one); with `replace`, the object
// is selected and the one it replaces answered. False for a handle that is no live context.
enum class Slot { Font, Brush };
bool SelectedObject(HDC hdc, Slot slot, HGDIOBJ* current, const HGDIOBJ* replace = nullptr);
// The resolution of a live printer context (CreateDCW or CreateICW of a printer); false for any other handle.
bool PrinterPage(HDC hdc, int* dpiX, int* dpiY);
// What prints through a live printer context from CreateDCW; null for any other handle.
std::shared_ptr<printcore::PrinterDc> PrinterJob(HDC hdc);
// The logical resolution of a live context (its LOGPIXELSY), or 0.
int ContextDpiY(HDC hdc);

}  // namespace qvp::gdi
