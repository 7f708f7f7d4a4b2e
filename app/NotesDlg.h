// The document note editor of File > Notes: one multi-line text, OK and Cancel.
#pragma once

#include "platform/ui/Dialog.h"

class CNotesDlg : public CDialog {
    DECLARE_DYNAMIC(CNotesDlg)
public:
    static constexpr UINT IDD = 34101;
    static constexpr UINT kText = 1001;
    CNotesDlg() : CDialog(IDD, nullptr) {}

    // The text shown at the start and, after OK, the text as edited.
    CString m_strText;

    // The program's editor of the note dialog: this dialog, IDOK with the text
    // taken, IDCANCEL with the text unchanged.
    static int Edit(CString& text);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// Registers the template of the notes dialog.
void RegisterNotesDialog();
