// Files read by File > Read In on the program's own road: the first byte picks
// the name's extension (the program's documents, Illustrator files through the
// plug-in, pictures through the toolkit's readers, which pick their decoder by
// the content), the rest is the file. What is read is moved with the mouse and
// placed by a click, or, for a drawing larger than the page allows, scaled
// onto the page (the first byte's high bit answers the question); then the
// repaint, View All and Save As (a document that reads).
#include "FuzzMemoryBudget.h"
#include "ProgramRun.h"

#include "app/ImportCmd.h"

#include <cstdlib>

namespace {

fuzz::ProgramRun* gRun = nullptr;

constexpr const char* kExtensions[] = {".ai", ".zdc", ".png", ".bmp", ".gif", ".jpg", ".jpeg", ".tif"};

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
    if (size == 0) return 0;
    const std::string name = std::string("in") + kExtensions[data[0] % std::size(kExtensions)];
    if (!fuzz::WriteFileBytes(gRun->PathOf(name), data + 1, size - 1)) return 0;
    gRun->NewDocument();
    CRelayon* hub = gRun->Relayon();
    auto* cmd = dynamic_cast<CImportCmd*>(hub->GetCmd(korvel::ID_FILE_IMPORT));
    if (cmd == nullptr) std::abort();
    cmd->m_fileList.RemoveAll();
    cmd->m_fileList.Add(gRun->CPathOf(name));
    gRun->m_prompt.m_answers.clear();
    gRun->m_prompt.m_answers.push_back((data[0] & 0x80) != 0 ? IDYES : IDNO);
    if (hub->RunAppCmd(cmd, 1, TRUE) == 1) gRun->MoveAndPlace();
    if (hub->GetCurCmd() != nullptr) hub->CancelCurCmd();
    gRun->m_prompt.m_answers.clear();
    gRun->RepaintAndViewAll();
    if (CDBase::Instance()->GetCount() > 0) gRun->SaveMustRead();
    return 0;
}
