/*
 * Plug-in entry points: InitialiseDLL fills the host's description block, and FileImport runs
 * ParseAiFile over the file and moves the entities it yields into the caller's list. When parsing
 * fails, the message built by IlvaneFailureText goes to the reporter in g_report, or to a message
 * box when none is set. IlvaneSetReporter swaps that reporter. Both texts come from the resource
 * chain first, falling back to built-in English wording.
 */
#include "plugins/illustrator/Ilvane.h"

#include "plugins/illustrator/AiFileParser.h"
#include "plugins/illustrator/IlvaneConst.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Resources.h"

namespace {

// Matches IlvaneReportFn so it can stand in as the default reporter; the string id is ignored.
void ShowMessageBox(unsigned, const wchar_t* text, unsigned style) { AfxMessageBox(CString(text), style); }

// Null means the message-box default is in use.
IlvaneReportFn g_report = nullptr;

}  // namespace

CString IlvaneLoadString(unsigned stringId)
{
    CString text;
    // Resource text wins only when it loads and is non-empty; an id without built-in wording then
    // yields an empty string.
    if (AfxLoadString(stringId, text) && !text.IsEmpty()) return text;
    switch (stringId) {
    case ilvane::kIdsDescription:
        return CString(L"Adobe Illustrator File(*.ai)");
    case ilvane::kIdsImportFailed:
        return CString(L"The Illustrator file %1 could not be read: it holds no path that can be imported, or a "
                       L"coordinate out of range.");
    default:
        return CString();
    }
}

CString IlvaneFailureText(const CString& path)
{
    CString text = IlvaneLoadString(ilvane::kIdsImportFailed);
    // A message without "%1" keeps its wording, and the path follows on a new line.
    if (text.Find(L"%1") >= 0) text.Replace(L"%1", path);
    else text += L"\n" + path;
    return text;
}

extern "C" void InitialiseDLL(void*, PlugInDesc* desc)
{
    if (desc == nullptr) return;
    desc->m_nKind = kPlugInKindFile;
    desc->m_nValue8 = ilvane::kDescValue8;
    desc->m_nValue12 = ilvane::kDescValue12;
    desc->m_strDate = ilvane::kDescDate;
    desc->m_strExtension = ilvane::kDescExtension;
    desc->m_strDescription = IlvaneLoadString(ilvane::kIdsDescription);
}

extern "C" void FileImport(CString path, CPtrList* out)
{
    if (out == nullptr) return;
    AiFileParser parser;
    if (!ParseAiFile(parser, path)) {
        const CString text = IlvaneFailureText(path);
        (g_report != nullptr ? g_report : ShowMessageBox)(ilvane::kIdsImportFailed, text.GetString(), MB_ICONERROR);
        return;
    }
    while (!parser.IsEmpty()) {
        CDbEntity* entity = parser.RemoveHead();
        // Null entries are skipped; RemoveHead empties the parser as it goes, so ownership passes
        // wholly to out.
        if (entity != nullptr) out->AddTail(entity);
    }
}

extern "C" IlvaneReportFn IlvaneSetReporter(IlvaneReportFn report)
{
    // Reports the default function rather than null, so passing the returned value back restores
    // the same behaviour.
    const IlvaneReportFn previous = g_report != nullptr ? g_report : ShowMessageBox;
    g_report = report;
    return previous;
}
