/*
 * Builds the settings property sheet from dialog templates described in code. Each Register
 * function lists one page's controls and registers the template under that page class's IDD.
 * RunSettingsSheet registers the pages on first use, adds an about page as root and the three
 * setting pages, loads the grid page with the work area's current grid values, lets the caller
 * adjust the sheet, and runs it modally. When the sheet closes, the status bar's grid button is
 * brought in line with the work area's grid switch.
 */
#include "app/SettingsSheet.h"

#include "app/AboutDlg.h"
#include "app/DlgSystemSet.h"
#include "app/GridSetDlg.h"
#include "app/KorvelIds.h"
#include "app/MainFrame.h"
#include "app/SystemSetDlg.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/WorkArea.h"

namespace korvel {

namespace {

using K = CDialogItemKind;

// Each row gives a control's kind and id, then four numbers for its place and size, then its text
// where it has one.
void RegisterGuidePage()
{
    using D = CSystemSetDlg;
    // WS_CHILD makes the template a page for the sheet to host rather than a window of its own.
    CDialogTemplateDesc desc(L"Guide Lines", 260, 170, WS_CHILD,
                             {
                                 {K::RadioButton, D::kHorizontal, 10, 8, 110, 12, L"Horizontal guide lines"},
                                 {K::RadioButton, D::kVertical, 130, 8, 110, 12, L"Vertical guide lines"},
                                 {K::Static, IDC_STATIC, 10, 28, 110, 10, L"Positions:"},
                                 {K::Static, IDC_STATIC, 130, 28, 70, 10, L"Position:"},
                                 {K::PushButton, D::kAdd, 130, 60, 60, 14, L"&Add"},
                                 {K::PushButton, D::kModify, 130, 78, 60, 14, L"&Modify"},
                                 {K::PushButton, D::kDelete, 130, 96, 60, 14, L"&Delete"},
                                 {K::PushButton, D::kClear, 130, 114, 60, 14, L"C&lear"},
                                 {K::CheckBox, D::kShow, 130, 134, 110, 12, L"&Show guide lines"},
                                 {K::Static, IDC_STATIC, 10, 154, 240, 10,
                                  L"Changes show at once; Cancel takes them back."},
                             });
    // The key is the page class's IDD, the same id RunSettingsSheet passes to AddPage, so each
    // page finds its template.
    AfxRegisterDialogTemplate(D::IDD, std::move(desc));
}

void RegisterGridPage()
{
    using D = CGridSetDlg;
    // The spacing, angle and ring labels carry their own ids instead of IDC_STATIC, so the page
    // can tell each of them apart; only the angle has an edit control in the template.
    CDialogTemplateDesc desc(L"Grid", 260, 170, WS_CHILD,
                             {
                                 {K::RadioButton, D::kRectangular, 10, 12, 100, 12, L"&Rectangular"},
                                 {K::Static, D::kLabelDx, 20, 32, 65, 10, L"X spacing:"},
                                 {K::Static, D::kLabelDy, 20, 50, 65, 10, L"Y spacing:"},
                                 {K::RadioButton, D::kRadial, 10, 72, 100, 12, L"R&adial"},
                                 {K::Static, D::kLabelAngle, 20, 90, 65, 10, L"Ray angle (deg):"},
                                 {K::Edit, D::kAngle, 90, 88, 60, 13},
                                 {K::Static, D::kLabelRing, 20, 108, 65, 10, L"Ring spacing:"},
                                 {K::CheckBox, D::kShow, 10, 134, 100, 12, L"&Show grid"},
                             });
    AfxRegisterDialogTemplate(D::IDD, std::move(desc));
}

void RegisterSystemPage()
{
    using D = CDlgSystemSet;
    // This page is 200 units tall, not 170, to fit the Restore Defaults button: it starts at 180
    // and is 14 high, so it ends at 194.
    CDialogTemplateDesc desc(L"System", 260, 200, WS_CHILD,
                             {
                                 {K::CheckBox, D::kAutoSave, 130, 8, 120, 12, L"Save &automatically"},
                                 {K::Static, IDC_STATIC, 130, 24, 48, 10, L"Every (min):"},
                                 {K::Static, IDC_STATIC, 130, 60, 48, 10, L"Snap (pixels):"},
                                 {K::Static, IDC_STATIC, 10, 24, 62, 10, L"Precision:"},
                                 {K::Static, IDC_STATIC, 10, 42, 62, 10, L"Angle (deg):"},
                                 {K::Static, IDC_STATIC, 10, 60, 62, 10, L"Medial axis (deg):"},
                                 {K::Edit, D::kMedial, 75, 58, 50, 13},
                                 {K::GroupBox, IDC_STATIC, 5, 78, 120, 66, L"Unit"},
                                 {K::RadioButton, D::kUnitMm, 12, 90, 50, 12, L"mm"},
                                 {K::RadioButton, D::kUnitCm, 66, 90, 50, 12, L"cm"},
                                 {K::RadioButton, D::kUnitInch, 12, 106, 50, 12, L"inch"},
                                 {K::RadioButton, D::kUnitFoot, 66, 106, 50, 12, L"foot"},
                                 {K::CheckBox, D::kShowUnit, 12, 124, 100, 12, L"Show the &unit"},
                                 {K::CheckBox, D::kAnimate, 130, 80, 120, 12, L"A&nimate views"},
                                 {K::Static, IDC_STATIC, 130, 96, 120, 10, L"Colours"},
                                 {K::Static, IDC_STATIC, 130, 112, 48, 10, L"Scheme:"},
                                 {K::Static, IDC_STATIC, 130, 130, 48, 10, L"Background:"},
                                 {K::Static, IDC_STATIC, 130, 148, 48, 10, L"Work frame:"},
                                 {K::PushButton, D::kDefaults, 5, 180, 90, 14, L"&Restore Defaults"},
                             });
    AfxRegisterDialogTemplate(D::IDD, std::move(desc));
}

}  // namespace

void RegisterSettingsPages()
{
    // The system page is registered last; RunSettingsSheet relies on this when it tests for that
    // template alone.
    RegisterGuidePage();
    RegisterGridPage();
    RegisterSystemPage();
}

int RunSettingsSheet(const std::function<void(CQvPropertySheet&)>& onReady)
{
    // Registration happens once per process. If the last-registered template (the system page) is
    // found, the other two were registered as well.
    if (AfxFindDialogTemplate(CDlgSystemSet::IDD) == nullptr) RegisterSettingsPages();
    CQvPropertySheet sheet(L"Settings", nullptr);
    CAboutDlgNew about;
    CSystemSetDlg guides;
    CGridSetDlg grid;
    CDlgSystemSet system;
    sheet.AddRoot(&about, CAboutDlgNew::IDD, TRUE);
    sheet.AddPage(&guides, CSystemSetDlg::IDD, FALSE);
    sheet.AddPage(&grid, CGridSetDlg::IDD, FALSE);
    sheet.AddPage(&system, CDlgSystemSet::IDD, FALSE);
    // Only the grid page is given values here; the other pages get none before DoModal.
    const CWorkArea* area = CWorkArea::Instance();
    grid.m_dDx = area->GetSpaceDx();
    grid.m_dDy = area->GetSpaceDy();
    // The angle is truncated toward zero for the page's integer field: 22.5 becomes 22.
    grid.m_nAngle = static_cast<int>(area->GetSpaceAngle());
    grid.m_dRing = area->GetRadSpace();
    grid.m_nType = area->m_nGridType;
    // The grid switch is reduced to 0 or 1 for the page's check box.
    grid.m_bShow = area->m_bGridOn ? 1 : 0;
    sheet.Light(0);
    // The callback runs after the pages are set up and before the sheet is shown; an empty
    // function is skipped.
    if (onReady) onReady(sheet);
    const int result = static_cast<int>(sheet.DoModal());
    // The grid page may have switched the grid: the status bar's grid button
    // shows the switch as the View menu's item does.
    if (auto* frame = dynamic_cast<CMainFrame*>(gGetMainFrame()))
        frame->GetStatusBar().SetGridPushed(CWorkArea::Instance()->m_bGridOn);
    return result;
}

}  // namespace korvel
