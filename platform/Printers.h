#pragma once
// What the programs ask of the printer: whether one is installed, and the
// default one's printable page in its own pixels and its resolution. The
// query can be replaced so that page geometry is tested without a printer.
#include <functional>
#include <optional>

struct TPrinterPage {
    int PageWidth = 0;  // printable width, printer pixels
    int PageHeight = 0; // printable height, printer pixels
    int DpiX = 0;       // printer pixels per inch
    int DpiY = 0;
};

// The default printer's page; nothing when no printer is installed.
std::optional<TPrinterPage> DefaultPrinterPage();
bool PrinterInstalled();

// Replaces the query; an empty function restores the system's.
void SetPrinterQuery(std::function<std::optional<TPrinterPage>()> query);
