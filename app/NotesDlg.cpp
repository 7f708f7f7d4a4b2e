/*
 * Shows m_strText in one multi-line edit control and copies the edited text back only on OK. Edit
 * runs the dialog modally, so the caller's text changes only when IDOK returns.
 * RegisterNotesDialog builds the dialog's template in code under IDD.
 */
#include "app/NotesDlg.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"

IMPLEMENT_DYNAMIC(CNotesDlg, CDialog)

BOOL CNotesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(kText, m_strText);
    return TRUE;
}

void CNotesDlg::OnOK()
{
    // The text is read before the base OnOK ends the dialog; Cancel never reaches here, so
    // m_strText stays as it was.
    GetDlgItemText(kText, m_strText);
    CDialog::OnOK();
}

int CNotesDlg::Edit(CString& text)
{
    CNotesDlg dialog;
    dialog.m_strText = text;
    if (dialog.DoModal() != IDOK) return IDCANCEL;
    text = dialog.m_strText;
    return IDOK;
}

void RegisterNotesDialog()
{
    CDialogTemplateDesc desc;
    desc.lpszCaption = L"Notes";
    desc.cx = 260;
    desc.cy = 160;
    desc.items = {
        CDialogItemDesc{CDialogItemKind::Edit, CNotesDlg::kText, 7, 7, 246, 124, nullptr, ES_MULTILINE},
        CDialogItemDesc{CDialogItemKind::DefPushButton, IDOK, 146, 139, 50, 14, L"OK"},
        CDialogItemDesc{CDialogItemKind::PushButton, IDCANCEL, 203, 139, 50, 14, L"Cancel"},
    };
    AfxRegisterDialogTemplate(CNotesDlg::IDD, std::move(desc));
}
