/*
 * Page geometry for the view from the default printer page, with fixed fallbacks when there is
 * none.
 */
#include "diagram/DiagramView.h"

#include "platform/Printers.h"

namespace {
constexpr int pageMargin = 50;
}

bool TDiagramView::HasPrinter() const {
    return PrinterInstalled();
}

TPrinterScale TDiagramView::CalcPrinterScale() const {
    const auto page = DefaultPrinterPage();
    // A missing page or a non-positive screen DPI gives scale 1 on both axes and avoids dividing
    // by zero.
    if (!page || GetScreenDPI() <= 0) return {};
    return {double(page->DpiX) / GetScreenDPI(), double(page->DpiY) / GetScreenDPI()};
}

int TDiagramView::PageWidth() const {
    const auto page = DefaultPrinterPage();
    return page ? page->PageWidth - 2 * pageMargin : 1024;
}

int TDiagramView::PageHeight() const {
    const auto page = DefaultPrinterPage();
    return page ? page->PageHeight - 2 * pageMargin : 768;
}
