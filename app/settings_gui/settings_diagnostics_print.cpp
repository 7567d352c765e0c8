// Printing the diagnostics report: the print dialog, "Consolas" at 16 device
// units (the system fixed font when it cannot be made), a quarter-inch margin
// of at least 36 units, lines broken at the printable width and pages filled
// between the margins (the breaking and paging are the portable
// paginateReport).
#include <windows.h>
#include <commdlg.h>

#include <string>

#include "core/settings_window/diagnostics_report.h"

namespace zlv::settingsgui {

// True once the last page and the document have ended without error; a cancelled dialog gives
// false just as a failed print does.
bool printDiagnosticsReport(HWND owner, std::u16string_view title, std::u16string_view report) {
    PRINTDLGW pd{};
    pd.lStructSize = sizeof(pd);
    pd.hwndOwner = owner;
    // PD_RETURNDC has the dialog create the printer's device context, so each way out after the
    // dialog has to delete it.
    pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
    if (!PrintDlgW(&pd) || !pd.hDC) return false;
    HDC dc = pd.hDC;
    auto freeDialog = [&pd] {
        if (pd.hDevMode) GlobalFree(pd.hDevMode);
        if (pd.hDevNames) GlobalFree(pd.hDevNames);
    };
    const std::wstring docName(title.begin(), title.end());
    DOCINFOW doc{};
    doc.cbSize = sizeof(doc);
    doc.lpszDocName = docName.c_str();
    if (StartDocW(dc, &doc) <= 0) {
        DeleteDC(dc);
        freeDialog();
        return false;
    }
    if (StartPage(dc) <= 0) {
        AbortDoc(dc);
        DeleteDC(dc);
        freeDialog();
        return false;
    }
    // A negative height asks for a character height of 16 units, without the internal leading that
    // a positive one would include.
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas");
    HGDIOBJ previous = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FIXED_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);

    settingswin::PrintGeometry g;
    g.pageWidth = GetDeviceCaps(dc, HORZRES);
    g.pageHeight = GetDeviceCaps(dc, VERTRES);
    g.margin = settingswin::printMargin(GetDeviceCaps(dc, LOGPIXELSX));
    g.lineHeight = tm.tmHeight > 0 ? tm.tmHeight : 16;
    // Widths are measured with the font selected in dc, so it must be selected before this call,
    // or lines would break at the wrong place.
    const auto pages = settingswin::paginateReport(report, g, [dc](std::u16string_view line) {
        SIZE size{};
        GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(line.data()), static_cast<int>(line.size()), &size);
        return static_cast<std::int32_t>(size.cx);
    });
    bool ok = true;
    for (std::size_t p = 0; p < pages.size() && ok; ++p) {
        // The first page is already open. With three pages this closes one and opens the next at p
        // = 1 and 2, and the EndPage after the loop closes the third.
        if (p > 0) ok = EndPage(dc) > 0 && StartPage(dc) > 0;
        int y = g.margin;
        for (const std::u16string& line : pages[p].lines) {
            if (!line.empty()) {
                TextOutW(dc, g.margin, y, reinterpret_cast<const wchar_t*>(line.data()), static_cast<int>(line.size()));
            }
            y += g.lineHeight;
        }
    }
    if (ok) ok = EndPage(dc) > 0 && EndDoc(dc) > 0;
    if (!ok) AbortDoc(dc);
    // A font still selected into a device context must not be deleted, so the former one goes back
    // first.
    SelectObject(dc, previous);
    if (font) DeleteObject(font);
    DeleteDC(dc);
    freeDialog();
    return ok;
}

}  // namespace zlv::settingsgui
