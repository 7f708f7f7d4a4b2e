// Document files on the program's own road: File > Open in the started
// program, the first 2D repaint, View All to its last step and a repaint, Save
// As (the preview block, then the database), the saved file opened and saved
// again (the same bytes), and the autosave copy (a document that reads).
// A file that is refused leaves the (empty) document as it was.
#include "FuzzMemoryBudget.h"
#include "ProgramRun.h"

#include <cstdlib>
#include <filesystem>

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
    if (!fuzz::WriteFileBytes(gRun->PathOf("in.zdc"), data, size)) return 0;
    if (!gRun->Open("in.zdc")) {
        if (CDBase::Instance()->GetCount() != 0) std::abort();  // refused, yet something stayed
        return 0;
    }
    gRun->RepaintAndViewAll();

    bool written = false;
    const std::vector<unsigned char> saved = gRun->SaveAs("out.zdc", written);
    if (!written || !CKorvelDoc::CheckDocumentBytes(saved)) std::abort();
    if (!gRun->Open("out.zdc")) std::abort();  // the program's own file refused
    gRun->View()->RedrawScreen();
    if (gRun->SaveAs("again.zdc", written) != saved) std::abort();  // the re-read differs from what was saved

    const std::string backup = gRun->AppDataDir() + "backup.zdc";
    std::filesystem::remove(backup);
    gRun->Doc()->SetModifiedFlag(TRUE);
    gRun->Frame()->SendMessage(WM_TIMER, korvel::kTimerAutoSave, 0);
    if (std::filesystem::exists(backup) && !CKorvelDoc::CheckDocumentBytes(fuzz::ReadFileBytes(backup))) std::abort();
    return 0;
}
