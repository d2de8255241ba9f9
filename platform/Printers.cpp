/*
 * The default printer's page comes from a replaceable query when one is set; otherwise the print
 * system is asked once and its answer, including that no printer exists, is kept for the rest of
 * the run.
 */
#include "platform/Printers.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

namespace {
std::function<std::optional<TPrinterPage>()>& query() {
    static std::function<std::optional<TPrinterPage>()> f;
    return f;
}

std::optional<TPrinterPage> systemPrinter() {
    if (QPrinterInfo::availablePrinters().isEmpty()) return std::nullopt;
    // With no default printer, the first available one is used.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter().isNull()
                                  ? QPrinterInfo::availablePrinters().first()
                                  : QPrinterInfo::defaultPrinter();
    QPrinter printer(info, QPrinter::PrinterResolution);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    return TPrinterPage{page.width(), page.height(), printer.logicalDpiX(), printer.logicalDpiY()};
}

// The print system answers slowly (it may ask a print server): asked once.
std::optional<std::optional<TPrinterPage>>& cachedSystemPrinter() {
    // Outer optional: whether the system was asked yet; inner: its answer.
    static std::optional<std::optional<TPrinterPage>> cached;
    return cached;
}
} // namespace

std::optional<TPrinterPage> DefaultPrinterPage() {
    // A set query bypasses the cache, and clearing it returns to the cached answer.
    if (query()) return query()();
    auto& cached = cachedSystemPrinter();
    if (!cached) cached = systemPrinter();
    return *cached;
}

bool PrinterInstalled() {
    return DefaultPrinterPage().has_value();
}

void SetPrinterQuery(std::function<std::optional<TPrinterPage>()> q) {
    query() = std::move(q);
}
