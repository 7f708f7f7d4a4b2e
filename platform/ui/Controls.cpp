/*
 * Wraps the platform's control classes (static text, buttons, edits, combo boxes and a colour
 * picker button) in Qt widgets. Each Create stores the style and then calls CWnd::Create, and
 * CreateWidget reads that stored style to pick the Qt widget class and its settings. User actions
 * on a widget run lambdas that first check that the widget's handle still maps to the same CWnd,
 * then call Notify, which sends WM_COMMAND with the control ID and a notification code to the
 * parent. Getters and setters find the widget with qobject_cast on GetWidget() and do nothing, or
 * return an error value, when it is not the expected kind.
 */
#include "platform/ui/Controls.h"

#include "platform/ui/Prompt.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/WndWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>

#include <algorithm>

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)

namespace {

// A control widget: Qt keeps handling its input after the messages went out.
template <class Base>
class CControlWidget : public CWndWidget<Base> {
public:
  template <class... Args>
  explicit CControlWidget(CWnd* pWnd, Args&&... args) : CWndWidget<Base>(pWnd, std::forward<Args>(args)...) {
    // Every control widget made in this file goes through this wrapper and gets this flag; the
    // bare QWidget grid and QToolButton swatches inside the colour menu do not.
    this->m_bNativeInput = true;
  }
};

// Tells the control's parent window about a notification.
void Notify(CWnd* pControl, UINT nCode) {
  CWnd* pParent = pControl->GetParent();
  // A control without a parent reports to no one, so its notifications are dropped.
  if (pParent == nullptr) return;
  wnd_bridge::DispatchScope scope;
  // The control ID fills the low word of wParam and the code the high word, so ID 1001 with code 0
  // gives wParam 1001. lParam carries the control's handle so the parent can tell which control
  // sent it. The send happens while the DispatchScope is alive.
  pParent->SendMessage(WM_COMMAND,
                       MAKEWPARAM(static_cast<WORD>(pControl->GetDlgCtrlID()), static_cast<WORD>(nCode)),
                       reinterpret_cast<LPARAM>(pControl->m_hWnd));
}

}  // namespace

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // The style is stored before CWnd::Create so that it is already set when CreateWidget reads it.
  m_dwStyle = dwStyle;
  if (!CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID)) return FALSE;
  // A null text becomes an empty string.
  SetWindowText(lpszText != nullptr ? lpszText : L"");
  return TRUE;
}

QWidget* CStatic::CreateWidget(QWidget* pParent) {
  auto* label = new CControlWidget<QLabel>(this, pParent);
  switch (m_dwStyle & SS_TYPEMASK) {
    case SS_CENTER: label->setAlignment(Qt::AlignHCenter | Qt::AlignTop); break;
    case SS_RIGHT: label->setAlignment(Qt::AlignRight | Qt::AlignTop); break;
    // A bitmap static is centred both ways only when SS_CENTERIMAGE is set; otherwise the image
    // sits at the top left.
    case SS_BITMAP: label->setAlignment((m_dwStyle & SS_CENTERIMAGE) != 0 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop); break;
    default: label->setAlignment(Qt::AlignLeft | Qt::AlignTop); break;
  }
  // Text statics break lines at words as the platform's do, so that a text
  // longer than its control goes on in the control's next line.
  if ((m_dwStyle & SS_TYPEMASK) != SS_BITMAP) label->setWordWrap(true);
  return label;
}

void CStatic::SetImage(const QImage& image) {
  // Does nothing unless the control's widget is a QLabel.
  if (auto* label = qobject_cast<QLabel*>(GetWidget())) label->setPixmap(QPixmap::fromImage(image));
}

BOOL CStatic::HasImage() const {
  auto* label = qobject_cast<QLabel*>(GetWidget());
  // True only after a non-null pixmap was set; a label that shows only text reports FALSE.
  return label != nullptr && !label->pixmap().isNull();
}

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  m_dwStyle = dwStyle;
  if (!CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID)) return FALSE;
  SetWindowText(lpszCaption != nullptr ? lpszCaption : L"");
  return TRUE;
}

QWidget* CButton::CreateWidget(QWidget* pParent) {
  QAbstractButton* button = nullptr;
  // The low style bits pick the widget. Every type not listed here, including plain and default
  // push buttons, becomes a QPushButton.
  switch (m_dwStyle & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
      button = new CControlWidget<QCheckBox>(this, pParent);
      break;
    case BS_3STATE:
    case BS_AUTO3STATE: {
      auto* box = new CControlWidget<QCheckBox>(this, pParent);
      // Both 3-state styles get a tri-state box so the user can cycle through the partial state.
      box->setTristate(true);
      button = box;
      break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      button = new CControlWidget<QRadioButton>(this, pParent);
      break;
    case BS_GROUPBOX:
      // A frame with a title; it sends nothing.
      return new CControlWidget<QGroupBox>(this, pParent);
    default: {
      auto* push = new CControlWidget<QPushButton>(this, pParent);
      push->setDefault((m_dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      // With autoDefault off, a push button does not become the dialog's default just because it
      // has focus; only BS_DEFPUSHBUTTON is default.
      push->setAutoDefault(false);
      button = push;
      break;
    }
  }
  // The widget's address serves as its handle. The lambda compares FromHandle(hWnd) with this, so
  // a click after the CWnd was detached from this widget sends nothing.
  const HWND hWnd = reinterpret_cast<HWND>(static_cast<QWidget*>(button));
  QObject::connect(button, &QAbstractButton::clicked, button, [this, hWnd] {
    if (CWnd::FromHandle(hWnd) == this) Notify(this, BN_CLICKED);
  });
  return button;
}

int CButton::GetCheck() const {
  if (auto* box = qobject_cast<QCheckBox*>(GetWidget())) {
    // A check box maps Qt's three states to the BST values; any other button is only checked or
    // unchecked, and a missing widget reads as BST_UNCHECKED.
    switch (box->checkState()) {
      case Qt::Checked: return BST_CHECKED;
      case Qt::PartiallyChecked: return BST_INDETERMINATE;
      default: return BST_UNCHECKED;
    }
  }
  auto* button = qobject_cast<QAbstractButton*>(GetWidget());
  return button != nullptr && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck) {
  if (auto* box = qobject_cast<QCheckBox*>(GetWidget())) {
    // Asking for the indeterminate state first makes a two-state box tri-state so that the partial
    // state can be shown.
    if (nCheck == BST_INDETERMINATE) box->setTristate(true);
    // Any value other than BST_CHECKED or BST_INDETERMINATE unchecks the box.
    box->setCheckState(nCheck == BST_CHECKED ? Qt::Checked
                                             : (nCheck == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked));
  } else if (auto* button = qobject_cast<QAbstractButton*>(GetWidget())) {
    // Buttons that are not checkable, such as push buttons, ignore the call.
    if (button->isCheckable()) button->setChecked(nCheck == BST_CHECKED);
  }
}

UINT CButton::GetState() const {
  auto* button = qobject_cast<QAbstractButton*>(GetWidget());
  UINT state = static_cast<UINT>(GetCheck());
  // The result is the check value with BST_PUSHED added while the button is held down, so a
  // pressed, checked box gives BST_CHECKED | BST_PUSHED.
  if (button != nullptr && button->isDown()) state |= BST_PUSHED;
  return state;
}

void CButton::SetState(BOOL bHighlight) {
  if (auto* button = qobject_cast<QAbstractButton*>(GetWidget())) button->setDown(bHighlight != FALSE);
}

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The BM_ messages call the same methods as the direct calls, so sending a message and calling
  // the method give the same result.
  switch (message) {
    case BM_GETCHECK: return GetCheck();
    case BM_SETCHECK: SetCheck(static_cast<int>(wParam)); return 0;
    case BM_GETSTATE: return static_cast<LRESULT>(GetState());
    case BM_SETSTATE: SetState(static_cast<BOOL>(wParam)); return 0;
    default: return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  m_dwStyle = dwStyle;
  // Unlike the other Create methods, this one sets no initial text.
  return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

QWidget* CEdit::CreateWidget(QWidget* pParent) {
  // A multi-line edit becomes a QPlainTextEdit. ES_PASSWORD is honoured only on the single-line
  // branch.
  if ((m_dwStyle & ES_MULTILINE) != 0) {
    auto* edit = new CControlWidget<QPlainTextEdit>(this, pParent);
    edit->setReadOnly((m_dwStyle & ES_READONLY) != 0);
    const HWND hWnd = reinterpret_cast<HWND>(static_cast<QWidget*>(edit));
    // textChanged also fires when the program sets the text, so EN_CHANGE is sent for those
    // changes too.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this, hWnd] {
      if (CWnd::FromHandle(hWnd) == this) Notify(this, EN_CHANGE);
    });
    return edit;
  }
  auto* edit = new CControlWidget<QLineEdit>(this, pParent);
  edit->setReadOnly((m_dwStyle & ES_READONLY) != 0);
  if ((m_dwStyle & ES_PASSWORD) != 0) edit->setEchoMode(QLineEdit::Password);
  const HWND hWnd = reinterpret_cast<HWND>(static_cast<QWidget*>(edit));
  QObject::connect(edit, &QLineEdit::textChanged, edit, [this, hWnd] {
    if (CWnd::FromHandle(hWnd) == this) Notify(this, EN_CHANGE);
  });
  return edit;
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
  if (auto* line = qobject_cast<QLineEdit*>(GetWidget())) {
    const int length = static_cast<int>(line->text().size());
    // -1 as the end (or 0, -1) selects everything, as on the platform.
    const int start = nStartChar < 0 ? length : std::min(nStartChar, length);
    const int end = nEndChar < 0 ? length : std::min(nEndChar, length);
    line->setSelection(start, end - start);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(GetWidget())) {
    QTextCursor cursor = plain->textCursor();
    const int length = static_cast<int>(plain->toPlainText().size());
    // The anchor goes to the start and the cursor moves to the end with KeepAnchor, which selects
    // the range between them.
    cursor.setPosition(nStartChar < 0 ? length : std::min(nStartChar, length));
    cursor.setPosition(nEndChar < 0 ? length : std::min(nEndChar, length), QTextCursor::KeepAnchor);
    plain->setTextCursor(cursor);
  }
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
  // Both values start at 0 so they stay defined when the widget is neither edit kind.
  nStartChar = nEndChar = 0;
  if (auto* line = qobject_cast<QLineEdit*>(GetWidget())) {
    if (line->hasSelectedText()) {
      nStartChar = line->selectionStart();
      nEndChar = line->selectionEnd();
    } else {
      // With nothing selected, both ends report the cursor position.
      nStartChar = nEndChar = line->cursorPosition();
    }
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(GetWidget())) {
    nStartChar = plain->textCursor().selectionStart();
    nEndChar = plain->textCursor().selectionEnd();
  }
}

void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL) {
  const QString text = ToQString(lpszNewText);
  if (auto* line = qobject_cast<QLineEdit*>(GetWidget())) {
    // insert replaces any selected text, or inserts at the cursor when nothing is selected. The
    // same holds for insertPlainText below.
    line->insert(text);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(GetWidget())) {
    plain->insertPlainText(text);
  }
}

void CEdit::SetReadOnly(BOOL bReadOnly) {
  if (auto* line = qobject_cast<QLineEdit*>(GetWidget())) line->setReadOnly(bReadOnly != FALSE);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(GetWidget())) plain->setReadOnly(bReadOnly != FALSE);
}

void CEdit::SetLimitText(UINT nMax) {
  if (auto* line = qobject_cast<QLineEdit*>(GetWidget())) {
    // Only a single-line edit takes a limit. 0 means 32767, and values above the int range are
    // capped so the cast cannot overflow: 0x80000000 becomes 0x7FFFFFFF.
    line->setMaxLength(nMax == 0 ? 32767 : static_cast<int>(std::min<UINT>(nMax, 0x7FFFFFFF)));
  }
}

// ---------------------------------------------------------------------------
// Combo box

IMPLEMENT_DYNAMIC(CComboBox, CWnd)

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  m_dwStyle = dwStyle;
  if (!CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID)) return FALSE;
  // The rectangle's height includes the dropped-down list; the box itself is one line high.
  GetWidget()->resize(GetWidget()->width(), GetWidget()->sizeHint().height());
  return TRUE;
}

QWidget* CComboBox::CreateWidget(QWidget* pParent) {
  auto* combo = new CControlWidget<QComboBox>(this, pParent);
  // Only CBS_DROPDOWNLIST gives a fixed list; every other type gets a line edit.
  const bool editable = (m_dwStyle & CBS_TYPEMASK) != CBS_DROPDOWNLIST;
  combo->setEditable(editable);
  // NoInsert keeps Enter in the edit field from adding the typed text as a new entry.
  combo->setInsertPolicy(QComboBox::NoInsert);
  const HWND hWnd = reinterpret_cast<HWND>(static_cast<QWidget*>(combo));
  // activated fires only for the user's choices, so SetCurSel raises no CBN_SELCHANGE.
  QObject::connect(combo, qOverload<int>(&QComboBox::activated), combo, [this, hWnd](int) {
    if (CWnd::FromHandle(hWnd) == this) Notify(this, CBN_SELCHANGE);
  });
  if (editable) {
    // textEdited fires only for typing, not for setEditText. Two notifications go out, and the
    // handle is checked again before the second because the first handler may have detached the
    // control.
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [this, hWnd](const QString&) {
      if (CWnd::FromHandle(hWnd) == this) Notify(this, CBN_EDITUPDATE);
      if (CWnd::FromHandle(hWnd) == this) Notify(this, CBN_EDITCHANGE);
    });
  }
  return combo;
}

// Index -1 is out of range, so InsertString appends.
int CComboBox::AddString(LPCTSTR text) { return InsertString(-1, text); }

int CComboBox::InsertString(int index, LPCTSTR text) {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (combo == nullptr) return CB_ERR;
  // An out-of-range index appends: with 3 items, index 7 becomes 3, and that is the returned
  // position.
  if (index < 0 || index > combo->count()) index = combo->count();
  // Inserting must not change what an editable box shows.
  const QString shown = combo->currentText();
  const int selected = combo->currentIndex();
  combo->insertItem(index, ToQString(text));
  if (combo->isEditable()) {
    // The current entry shifts past the insertion point. If entry 2 was selected and an item is
    // inserted at 0, entry 3 is made current, which is the same string, and then the old text is
    // put back.
    combo->setCurrentIndex(selected >= index && selected >= 0 ? selected + 1 : selected);
    combo->setEditText(shown);
  }
  return index;
}

int CComboBox::DeleteString(int index) {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (combo == nullptr || index < 0 || index >= combo->count()) return CB_ERR;
  combo->removeItem(index);
  // Returns the number of entries left, or CB_ERR for a bad index.
  return combo->count();
}

void CComboBox::ResetContent() {
  if (auto* combo = qobject_cast<QComboBox*>(GetWidget())) combo->clear();
}

int CComboBox::GetCount() const {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  return combo != nullptr ? combo->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (combo == nullptr || combo->currentIndex() < 0) return CB_ERR;
  // An editable box whose text no longer is its entry's has no selection.
  if (combo->isEditable() && combo->currentText() != combo->itemText(combo->currentIndex())) return CB_ERR;
  return combo->currentIndex();
}

int CComboBox::SetCurSel(int index) {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (combo == nullptr) return CB_ERR;
  // Any out-of-range index, including -1, clears the selection and empties an editable box's text,
  // then returns CB_ERR.
  if (index < 0 || index >= combo->count()) {
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->setEditText(QString());
    return CB_ERR;
  }
  combo->setCurrentIndex(index);
  return index;
}

int CComboBox::GetLBText(int index, CString& rString) const {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (combo == nullptr || index < 0 || index >= combo->count()) return CB_ERR;
  rString = FromQString(combo->itemText(index));
  // Returns the entry's length in characters, or CB_ERR for a bad index.
  return rString.GetLength();
}

void CComboBox::SetEditSel(int nStartChar, int nEndChar) {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (combo == nullptr || combo->lineEdit() == nullptr) return;
  QLineEdit* line = combo->lineEdit();
  const int length = static_cast<int>(line->text().size());
  const int start = nStartChar < 0 ? length : std::min(nStartChar, length);
  const int end = nEndChar < 0 ? length : std::min(nEndChar, length);
  line->setSelection(start, end - start);
  // When start and end are equal there is no selection, so the cursor itself is placed there.
  if (start == end) line->setCursorPosition(end);
}

DWORD CComboBox::GetEditSel() const {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (combo == nullptr || combo->lineEdit() == nullptr) return 0;
  const QLineEdit* line = combo->lineEdit();
  const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
  const int end = line->hasSelectedText() ? start + static_cast<int>(line->selectedText().size()) : start;
  // Start is packed in the low word and end in the high word, truncated to 16 bits each. Start 2
  // and end 5 give 0x00050002.
  return MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end));
}

// ---------------------------------------------------------------------------
// Colour button

IMPLEMENT_DYNAMIC(CMFCColorButton, CButton)

namespace {
// The palette: forty colours, light to dark down each column.
constexpr COLORREF kPalette[] = {
    RGB(0, 0, 0),       RGB(153, 51, 0),    RGB(51, 51, 0),     RGB(0, 51, 0),      RGB(0, 51, 102),
    RGB(0, 0, 128),     RGB(51, 51, 153),   RGB(51, 51, 51),    RGB(128, 0, 0),     RGB(255, 102, 0),
    RGB(128, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 128),   RGB(0, 0, 255),     RGB(102, 102, 153),
    RGB(128, 128, 128), RGB(255, 0, 0),     RGB(255, 153, 0),   RGB(153, 204, 0),   RGB(51, 153, 102),
    RGB(51, 204, 204),  RGB(51, 102, 255),  RGB(128, 0, 128),   RGB(153, 153, 153), RGB(255, 0, 255),
    RGB(255, 204, 0),   RGB(255, 255, 0),   RGB(0, 255, 0),     RGB(0, 255, 255),   RGB(0, 204, 255),
    RGB(153, 51, 102),  RGB(192, 192, 192), RGB(255, 153, 204), RGB(255, 204, 153), RGB(255, 255, 153),
    RGB(204, 255, 204), RGB(204, 255, 255), RGB(153, 204, 255), RGB(204, 153, 255), RGB(255, 255, 255)};

// A square of one solid colour, used both for the automatic entry and for the palette swatches.
QIcon SwatchIcon(COLORREF colour, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(ToQColor(colour));
  return QIcon(pixmap);
}
}  // namespace

QWidget* CMFCColorButton::CreateWidget(QWidget* pParent) {
  auto* button = new CControlWidget<QToolButton>(this, pParent);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // InstantPopup opens the menu on any click on the button, since the button has no action of its
  // own.
  button->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(button);
  const HWND hWnd = reinterpret_cast<HWND>(static_cast<QWidget*>(button));
  // The palette is built when it opens, so that it shows the entries enabled by then.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [this, hWnd, menu] {
    if (CWnd::FromHandle(hWnd) != this) return;
    // The menu is rebuilt on every opening, so it is emptied first to keep entries from piling up.
    menu->clear();
    if (m_bAutoEnabled) {
      QAction* automatic = menu->addAction(SwatchIcon(m_autoColour, 12), ToQString(m_strAutoLabel));
      QObject::connect(automatic, &QAction::triggered, menu, [this, hWnd] {
        // -1 is the value SetColor treats as "automatic".
        if (CWnd::FromHandle(hWnd) == this) ChooseColor(static_cast<COLORREF>(-1));
      });
    }
    auto* grid = new QWidget(menu);
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(2);
    layout->setContentsMargins(4, 4, 4, 4);
    // The column count is at least 1, so the row and column arithmetic below never divides by
    // zero. With 8 columns, swatch 13 goes to row 1, column 5.
    const int columns = std::max(m_nColumns, 1);
    int index = 0;
    for (COLORREF colour : kPalette) {
      auto* swatch = new QToolButton(grid);
      swatch->setIcon(SwatchIcon(colour, 14));
      swatch->setAutoRaise(true);
      QObject::connect(swatch, &QToolButton::clicked, menu, [this, hWnd, menu, colour] {
        // The swatches are plain buttons inside a widget action, so the menu is closed here before
        // the colour is applied.
        menu->close();
        if (CWnd::FromHandle(hWnd) == this) ChooseColor(colour);
      });
      layout->addWidget(swatch, index / columns, index % columns);
      ++index;
    }
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(grid);
    menu->addAction(action);
    if (m_bOtherEnabled) {
      QAction* other = menu->addAction(ToQString(m_strOtherLabel));
      QObject::connect(other, &QAction::triggered, menu, [this, hWnd] {
        if (CWnd::FromHandle(hWnd) == this) ChooseOtherColor();
      });
    }
  });
  button->setMenu(menu);
  return button;
}

void CMFCColorButton::ShowColour() {
  if (auto* button = qobject_cast<QToolButton*>(GetWidget())) {
    const QSize size = button->size();
    // The icon fills the button less a margin, with at least 8 pixels each way. A 60×24 button
    // gets a 44×16 swatch.
    button->setIconSize(QSize(std::max(size.width() - 16, 8), std::max(size.height() - 8, 8)));
    QPixmap pixmap(button->iconSize());
    // In automatic mode the swatch shows the automatic colour, not the last explicit one.
    pixmap.fill(ToQColor(m_bAutomatic ? m_autoColour : m_colour));
    button->setIcon(QIcon(pixmap));
  }
}

void CMFCColorButton::SetColor(COLORREF colour) {
  m_bAutomatic = colour == static_cast<COLORREF>(-1) ? TRUE : FALSE;
  // An automatic choice leaves m_colour as it was, so the Other dialog still starts from the last
  // explicit colour.
  if (!m_bAutomatic) m_colour = colour;
  ShowColour();
}

void CMFCColorButton::EnableAutomaticButton(LPCTSTR lpszLabel, COLORREF colorAutomatic, BOOL bEnable) {
  m_strAutoLabel = lpszLabel != nullptr ? CString(lpszLabel) : CString();
  m_autoColour = colorAutomatic;
  m_bAutoEnabled = bEnable;
}

void CMFCColorButton::EnableOtherButton(LPCTSTR lpszLabel, BOOL, BOOL bEnable) {
  m_strOtherLabel = lpszLabel != nullptr ? CString(lpszLabel) : CString();
  m_bOtherEnabled = bEnable;
}

// Values below 1 become 1.
void CMFCColorButton::SetColumnsNumber(int nColumns) { m_nColumns = std::max(nColumns, 1); }

void CMFCColorButton::ChooseColor(COLORREF colour) {
  SetColor(colour);
  // The parent learns of the change as an ordinary BN_CLICKED from this control.
  Notify(this, BN_CLICKED);
}

void CMFCColorButton::ChooseOtherColor() {
  COLORREF colour = m_colour;
  // The dialog starts at the current explicit colour. If it reports no choice, nothing changes and
  // nothing is sent.
  if (AfxGetPromptService()->ChooseColor(colour)) ChooseColor(colour);
}
