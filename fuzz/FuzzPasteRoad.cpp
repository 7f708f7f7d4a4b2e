// Clipboard payloads on the program's own road: the bytes on the clipboard
// under the program's format, Edit > Paste in the started program, the
// outline moved with the mouse and placed by a click, the repaint, View All
// and Save As (a document that reads). A payload that is refused ends the
// paste with nothing added.
#include "FuzzMemoryBudget.h"
#include "ProgramRun.h"

#include "framework/looker/AppSettings.h"
#include "platform/ui/Clipboard.h"

#include <cstdlib>

namespace {

fuzz::ProgramRun* gRun = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PretendLargeMemory();
    gRun = new fuzz::ProgramRun;
    if (!gRun->Start()) std::abort();
    std::atexit([] { delete gRun; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    gRun->NewDocument();
    if (!AfxSetClipboardBytes(CQVAppSettings::kClipboardFormat, data, size)) return 0;
    CRelayon* hub = gRun->Relayon();
    gRun->Command(ID_EDIT_PASTE);
    if (hub->GetCurCmd() == nullptr) {
        if (CDBase::Instance()->GetCount() != 0) std::abort();  // refused, yet something was added
        return 0;
    }
    gRun->MoveAndPlace();
    if (hub->GetCurCmd() != nullptr) hub->CancelCurCmd();
    gRun->RepaintAndViewAll();
    if (CDBase::Instance()->GetCount() > 0) gRun->SaveMustRead();
    return 0;
}
