/*
 * Property page that edits the program-wide settings held in CQVGlobal: precision, two angles,
 * length unit, auto-save and its interval, snap pixels, unit display, view animation, and the
 * background and work-frame colours with their scheme. OnInitDialog creates the controls and
 * copies the global values into members, and DoDataExchange moves them between members and
 * controls. Ok runs UpdateData, Validate and Apply in that order, so Apply writes only values that
 * passed the checks. Two changes reach the global earlier: OnUnit writes the unit at once, and
 * OnRestoreDefaults writes the default colours at once.
 */
#include "app/DlgSystemSet.h"

#include "app/KorvelIds.h"
#include "app/MainFrame.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/QVGlobal.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/View.h"

#include <cmath>
#include <cwchar>
#include <cwctype>

IMPLEMENT_DYNAMIC(CDlgSystemSet, CQvPropertyPage)

BEGIN_MESSAGE_MAP(CDlgSystemSet, CQvPropertyPage)
    ON_COMMAND_RANGE(CDlgSystemSet::kUnitCm, CDlgSystemSet::kUnitCm, &CDlgSystemSet::OnUnit)
    ON_COMMAND_RANGE(CDlgSystemSet::kUnitMm, CDlgSystemSet::kUnitMm, &CDlgSystemSet::OnUnit)
    ON_COMMAND_RANGE(CDlgSystemSet::kUnitInch, CDlgSystemSet::kUnitFoot, &CDlgSystemSet::OnUnit)
    ON_CBN_SELCHANGE(CDlgSystemSet::kScheme, &CDlgSystemSet::OnSchemeChanged)
    ON_BN_CLICKED(CDlgSystemSet::kBackground, &CDlgSystemSet::OnColourPicked)
    ON_BN_CLICKED(CDlgSystemSet::kWorkFrame, &CDlgSystemSet::OnColourPicked)
    ON_CBN_EDITUPDATE(CDlgSystemSet::kInterval, &CDlgSystemSet::OnIntervalEdited)
    ON_BN_CLICKED(CDlgSystemSet::kDefaults, &CDlgSystemSet::OnRestoreDefaults)
END_MESSAGE_MAP()

namespace {

// Index in this table is the unit number kept in m_nUnit and CQVGlobal::m_nUnit: 0 mm, 1 cm, 2
// inch, 3 foot.
constexpr UINT kUnitButtons[4] = {CDlgSystemSet::kUnitMm, CDlgSystemSet::kUnitCm, CDlgSystemSet::kUnitInch,
                                  CDlgSystemSet::kUnitFoot};
// Display names for the scheme combo, in the order of the colour-scheme indices; the last entry is
// the one OnColourPicked selects when colours no longer match a preset.
constexpr const wchar_t* kSchemeNames[] = {L" 白色", L" 灰色1", L" 灰色2", L" 浅蓝色", L" 黑色", L" 自定义"};
// Auto-save minutes offered in the interval combo; the user may also type any number.
constexpr const wchar_t* kIntervals[] = {L"3", L"5", L"10", L"15", L"30", L"45", L"60", L"90", L"120"};
constexpr const wchar_t* kSnapPixels[] = {L"6", L"8", L"10", L"12", L"14", L"16", L"18", L"20", L"22"};
// A value that moved less than this from the stored one is accepted unchecked.
constexpr double kPrecisionMoved = 0.001;
// Same rule as kPrecisionMoved for the angle, in the unit the angle edit shows.
constexpr double kAngleMoved = 0.01;

// A combo box text read as a decimal integer: leading blanks and a sign, then
// digits up to the first other character (0 without digits).
long ReadInteger(const CString& text) { return std::wcstol(text.GetString(), nullptr, 10); }

// Fills an editable combo's list with count entries followed by one empty entry.
void FillList(CComboBox& combo, const wchar_t* const* entries, size_t count)
{
    // The initialisation data's single empty entry stays last.
    combo.AddString(L"");
    // Each entry is inserted before the empty one, which is pushed down; with 9 entries they take
    // positions 0 to 8 and the empty one ends at 9.
    for (size_t i = 0; i < count; ++i) combo.InsertString(static_cast<int>(i), entries[i]);
}

// The automatic choice is white, and ColourOf turns a pick of that choice into white.
void SetUpColourButton(CMFCColorButton& button, COLORREF colour)
{
    button.EnableAutomaticButton(L"", RGB(255, 255, 255));
    button.EnableOtherButton(L"Other");
    button.SetColumnsNumber(10);
    button.SetColor(colour);
}

// The colour the button shows, with the automatic choice resolved to its actual colour.
COLORREF ColourOf(const CMFCColorButton& button)
{
    const COLORREF colour = button.GetColor();
    // GetColor gives -1 when the automatic choice is selected; with SetUpColourButton's setting
    // this returns RGB(255, 255, 255).
    return colour == static_cast<COLORREF>(-1) ? button.GetAutomaticColor() : colour;
}

CString FormatInt(int value)
{
    CString text;
    text.Format(L"%d", value);
    return text;
}

}  // namespace

CDlgSystemSet::CDlgSystemSet() : CQvPropertyPage(IDD, korvel::IDS_PAGE_SYSTEM) {}

BOOL CDlgSystemSet::OnInitDialog()
{
    // The controls are created before the base OnInitDialog so that its data exchange finds them
    // in place.
    CreateItem(m_editPrecision, {CDialogItemKind::Edit, kPrecision, 75, 22, 50, 13});
    CreateItem(m_editAngle, {CDialogItemKind::Edit, kAngle, 75, 40, 50, 13});
    CreateItem(m_comboScheme, {CDialogItemKind::Edit, kScheme, 180, 110, 70, 100, nullptr, CBS_DROPDOWNLIST});
    CreateItem(m_comboInterval, {CDialogItemKind::Edit, kInterval, 180, 22, 50, 100, nullptr, CBS_DROPDOWN});
    CreateItem(m_comboSnap, {CDialogItemKind::Edit, kSnap, 180, 58, 50, 100, nullptr, CBS_DROPDOWN});
    CreateItem(m_btnBackground, {CDialogItemKind::Edit, kBackground, 180, 128, 50, 14});
    CreateItem(m_btnWorkFrame, {CDialogItemKind::Edit, kWorkFrame, 180, 146, 50, 14});
    m_editPrecision.SetNoMinus(TRUE);
    m_editAngle.SetNoUnit(TRUE);
    for (const wchar_t* name : kSchemeNames) m_comboScheme.AddString(name);
    CQvPropertyPage::OnInitDialog();
    CQVGlobal* global = gGetQVGlobal();
    if (global == nullptr) return TRUE;
    // Records the unit at opening; Apply compares against it because OnUnit may already have
    // changed m_nUnit in the global.
    global->SetUnitBefore(global->m_nUnit);
    // Without a global object the page returns above with its controls unfilled.
    m_bAutoSave = global->m_bAutoSave ? 1 : 0;
    m_editPrecision.SetValue(global->m_fPrecision, 0);
    m_editAngle.SetValue(global->m_fDiscAngle, 1);
    m_nMedialAngle = global->m_nMedialAngle;
    m_nUnit = global->m_nUnit;
    m_bShowUnit = global->m_bShowUnit ? 1 : 0;
    m_bAnimate = global->m_bViewAnimation ? 1 : 0;
    FillList(m_comboInterval, kIntervals, std::size(kIntervals));
    m_strInterval = FormatInt(global->m_nAutoSaveMinutes);
    FillList(m_comboSnap, kSnapPixels, std::size(kSnapPixels));
    m_strSnap = FormatInt(global->m_nSnapPixels);
    SetUpColourButton(m_btnBackground, global->m_crBackground);
    SetUpColourButton(m_btnWorkFrame, global->m_crWorkFrame);
    m_nScheme = global->m_nColorScheme;
    // Pushes every member into the controls, including the unit radio buttons and the combo texts.
    UpdateData(FALSE);
    return TRUE;
}

void CDlgSystemSet::DoDataExchange(CDataExchange* pDX)
{
    CQvPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, kAutoSave, m_bAutoSave);
    DDX_Text(pDX, kMedial, m_nMedialAngle);
    // The unit buttons and combos are exchanged by hand rather than through DDX helpers.
    if (pDX->m_bSaveAndValidate) {
        // If no unit button is checked, m_nUnit keeps its previous value.
        for (int unit = 0; unit < 4; ++unit)
            if (IsDlgButtonChecked(kUnitButtons[unit])) m_nUnit = unit;
        m_nScheme = m_comboScheme.GetCurSel();
        m_comboInterval.GetWindowText(m_strInterval);
        m_comboSnap.GetWindowText(m_strSnap);
    } else {
        for (int unit = 0; unit < 4; ++unit) CheckDlgButton(kUnitButtons[unit], unit == m_nUnit ? BST_CHECKED : BST_UNCHECKED);
        // An index of -1 clears the scheme selection.
        m_comboScheme.SetCurSel(m_nScheme);
        m_comboInterval.SetWindowText(m_strInterval);
        m_comboSnap.SetWindowText(m_strSnap);
    }
    DDX_Check(pDX, kShowUnit, m_bShowUnit);
    DDX_Check(pDX, kAnimate, m_bAnimate);
}

// Shows the precision again, in whatever unit the global now holds; OnUnit triggers this through
// the sheet after changing the unit.
int CDlgSystemSet::InitParam()
{
    CQVGlobal* global = gGetQVGlobal();
    if (global == nullptr) return 0;
    m_editPrecision.SetValue(global->m_fPrecision, 0);
    return 1;
}

// Changes the unit in the global at once, before Ok, so that length fields on the sheet are shown
// in the new unit straight away.
void CDlgSystemSet::OnUnit(UINT nID)
{
    for (int unit = 0; unit < 4; ++unit) {
        if (kUnitButtons[unit] != nID) continue;
        m_nUnit = unit;
        if (CQVGlobal* global = gGetQVGlobal()) global->m_nUnit = unit;
    }
    // The sheet's InitParam lets pages redisplay their lengths; this page's InitParam refreshes
    // the precision edit.
    if (CQvPropertySheet* sheet = GetSheet()) sheet->InitParam();
}

void CDlgSystemSet::OnSchemeChanged()
{
    UpdateData(TRUE);
    // The custom scheme, and -1 when nothing is selected, leave the buttons as they are.
    if (m_nScheme < 0 || m_nScheme >= kCustomScheme) return;
    m_btnBackground.SetColor(kColourSchemes[m_nScheme].background);
    m_btnWorkFrame.SetColor(kColourSchemes[m_nScheme].workFrame);
}

// Runs for either colour button.
void CDlgSystemSet::OnColourPicked()
{
    const CQVGlobal* global = gGetQVGlobal();
    // Colours equal to the stored ones, e.g. both unchanged after opening the picker, keep the
    // scheme; any other pick marks the scheme as custom.
    if (global != nullptr && ColourOf(m_btnBackground) == global->m_crBackground &&
        ColourOf(m_btnWorkFrame) == global->m_crWorkFrame)
        return;
    m_nScheme = kCustomScheme;
    m_comboScheme.SetCurSel(kCustomScheme);
}

// Keeps the interval text to digits while it is typed, checking only the last character.
void CDlgSystemSet::OnIntervalEdited()
{
    CString text;
    m_comboInterval.GetWindowText(text);
    const int length = text.GetLength();
    if (length == 0) return;
    const wchar_t last = text[length - 1];
    // Drops a trailing non-digit and a lone leading zero: "1a" becomes "1", "0" becomes empty,
    // while "10" stays.
    if (!std::iswdigit(static_cast<wint_t>(last)) || (length == 1 && last == L'0')) {
        text = text.Left(length - 1);
        m_comboInterval.SetWindowText(text);
    }
    // Puts the caret back at the end, since SetWindowText would move it.
    m_comboInterval.SetEditSel(text.GetLength(), text.GetLength());
}

void CDlgSystemSet::OnRestoreDefaults()
{
    CQVGlobal* global = gGetQVGlobal();
    if (global == nullptr) return;
    // Reads the controls first so that settings without a default here, such as the unit and check
    // boxes, survive the UpdateData(FALSE) at the end.
    UpdateData(TRUE);
    m_strInterval = L"30";
    m_strSnap = L"5";
    m_editPrecision.SetValue(0.005, 0);
    m_editAngle.SetValue(176.0, 1);
    m_nMedialAngle = 20;
    m_nScheme = 0;
    // The default colours go into the global at once; the other defaults reach it only through
    // Apply.
    global->m_crBackground = kColourSchemes[0].background;
    global->m_crWorkFrame = kColourSchemes[0].workFrame;
    m_btnBackground.SetColor(kColourSchemes[0].background);
    m_btnWorkFrame.SetColor(kColourSchemes[0].workFrame);
    UpdateData(FALSE);
}

// A value is rejected only if it moved from the stored one and is also outside its range, so a
// stored value already outside the range can be kept unchanged.
BOOL CDlgSystemSet::Validate()
{
    const CQVGlobal* global = gGetQVGlobal();
    if (global == nullptr) return FALSE;
    if (m_strInterval.IsEmpty()) {
        AfxMessageBox(korvel::IDS_SYSTEM_NO_INTERVAL);
        return FALSE;
    }
    // The edit gives the precision in the current unit, the same unit used to show the stored
    // value.
    const double precision = m_editPrecision.GetValue(global->m_nUnit);
    // With a stored 0.005, typing 0.8 moves it by 0.795 and lies outside 0.001 to 0.5, so it is
    // refused; typing 0.0055 moves it by 0.0005 and is accepted unchecked.
    if (std::fabs(precision - global->m_fPrecision) > kPrecisionMoved && !(precision >= 0.001 && precision <= 0.5)) {
        AfxMessageBox(korvel::IDS_SYSTEM_BAD_PRECISION);
        return FALSE;
    }
    const double angle = m_editAngle.GetShown();
    // The angle must stay within 120 to 180 unless it moved by 0.01 or less.
    if (std::fabs(angle - global->m_fDiscAngle) > kAngleMoved && !(angle >= 120.0 && angle <= 180.0)) {
        AfxMessageBox(korvel::IDS_SYSTEM_BAD_ANGLE);
        return FALSE;
    }
    if (m_nMedialAngle < CQVAppSettings::kMinMedialAngle || m_nMedialAngle > CQVAppSettings::kMaxMedialAngle) {
        AfxMessageBox(korvel::IDS_SYSTEM_BAD_MEDIAL);
        return FALSE;
    }
    return TRUE;
}

// Writes the checked page values into the global object, then makes the frame and view use them.
void CDlgSystemSet::Apply()
{
    CQVGlobal* global = gGetQVGlobal();
    if (global == nullptr) return;
    global->m_bAutoSave = m_bAutoSave ? TRUE : FALSE;
    // Only the magnitude is stored.
    global->m_fPrecision = static_cast<float>(std::fabs(m_editPrecision.GetValue(global->m_nUnit)));
    global->m_fDiscAngle = static_cast<float>(std::fabs(m_editAngle.GetShown()));
    global->m_nMedialAngle = m_nMedialAngle;
    // Only a real change from the unit at opening tells the view.
    if (m_nUnit != global->GetUnitBefore()) {
        global->m_nUnit = m_nUnit;
        if (CView* view = gGetView()) view->SendMessage(korvel::WM_KV_UNIT_CHANGED, 0, 0);
    }
    global->m_bShowUnit = m_bShowUnit ? TRUE : FALSE;
    global->m_bViewAnimation = m_bAnimate ? TRUE : FALSE;
    // An empty interval counts as 30 minutes; text without leading digits reads as 0.
    const long typed = m_strInterval.IsEmpty() ? 30 : ReadInteger(m_strInterval);
    // Minutes whose milliseconds would overflow the timer are capped.
    const int interval = static_cast<int>(std::clamp<long>(typed, 0, kMaxIntervalMinutes));
    // An empty snap field leaves the stored snap pixels unchanged; negative values become 0.
    if (!m_strSnap.IsEmpty()) global->m_nSnapPixels = static_cast<int>(std::clamp<long>(ReadInteger(m_strSnap), 0, 0x7FFFFFFF));
    global->m_crBackground = ColourOf(m_btnBackground);
    global->m_crWorkFrame = ColourOf(m_btnWorkFrame);
    global->m_nColorScheme = static_cast<short>(m_nScheme);
    // The drawing colour is derived from the background.
    global->m_crDrawing = ComplementColour(global->m_crBackground);
    auto* frame = dynamic_cast<CMainFrame*>(gGetMainFrame());
    if (frame != nullptr) {
        frame->GetStatusBar().SetSelectedColor(global->m_crDrawing);
        frame->SendMessage(korvel::WM_KV_COLOR_CHOSEN, 0, 0);
        frame->Invalidate(TRUE);
        // The auto-save timer is always stopped first, so a disabled or zero interval leaves no
        // timer running.
        frame->KillTimer(korvel::kTimerAutoSave);
    }
    global->m_nAutoSaveMinutes = interval;
    global->m_nSchemeFlag = 10;
    // An interval of 0, e.g. from a typed "0", keeps auto-save off even when the box is checked.
    if (frame != nullptr && global->m_bAutoSave && interval >= 1)
        frame->SetTimer(korvel::kTimerAutoSave, CMainFrame::AutoSavePeriod(interval));
    if (CView* view = gGetView()) view->Invalidate(TRUE);
}

// Returns -1 with the page left open when a check fails, 0 after the values were applied.
int CDlgSystemSet::Ok()
{
    UpdateData(TRUE);
    if (!Validate()) return -1;
    Apply();
    return 0;
}
