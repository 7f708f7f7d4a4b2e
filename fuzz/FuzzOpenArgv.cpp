// Document files given on the command line, as `korvel file.zdc` opens them:
// the program started with the file as its argument (InitInstance reads it
// before the main frame opens), the first 2D repaint, View All to its last
// step and a repaint, and Save As (a document that reads). A file that is
// refused starts the program with a new, empty document. Each input starts
// and ends the whole program.
#include "FuzzMemoryBudget.h"
#include "ProgramRun.h"

#include <cstdlib>

namespace {

fuzz::ProgramRun* gRun = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PretendLargeMemory();
    gRun = new fuzz::ProgramRun;
    std::atexit([] { delete gRun; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = gRun->PathOf("argv.zdc");
    if (!fuzz::WriteFileBytes(path, data, size)) return 0;
    if (!gRun->Start(path)) std::abort();  // the program must start, whatever the file
    // Whether the file reads, judged as the started program reads documents.
    const bool reads = CKorvelDoc::CheckDocumentBytes(std::vector<unsigned char>(data, data + size)) != FALSE;
    const bool opened = gRun->Doc()->GetPathName() == CString::FromUtf8(path);
    if (reads != opened) std::abort();  // a document that reads refused, or one that does not opened
    if (!opened && CDBase::Instance()->GetCount() != 0) std::abort();  // refused, yet something was loaded
    gRun->RepaintAndViewAll();
    if (CDBase::Instance()->GetCount() > 0) gRun->SaveMustRead();
    gRun->Close();
    return 0;
}
