// Document files drawn in the 3D view: File > Open in the started program,
// the switch to the 3D work area (a real OpenGL context: the target runs on
// the xcb platform under a virtual X server, `xvfb-run`), a frame rendered and
// grabbed, View All and another frame, then back to 2D and a repaint. A file
// that is refused leaves the (empty) document as it was.
#include "FuzzMemoryBudget.h"
#include "ProgramRun.h"

#include "framework/looker/Looker.h"
#include "platform/ui/GLArea.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>

namespace {

fuzz::ProgramRun* gRun = nullptr;

// A frame of the 3D view, rendered now; aborts when no OpenGL context came.
void DrawFrame()
{
    CKorvelView* view = gRun->View();
    view->RedrawScreen();
    CGLArea* area = view->FindGLArea();
    if (area == nullptr) std::abort();
    const QImage frame = area->GrabFrame();
    if (frame.isNull() || !area->IsReady()) {
        std::fprintf(stderr, "no OpenGL context: run the target under xvfb-run\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PretendLargeMemory();
    gRun = new fuzz::ProgramRun("xcb");
    if (!gRun->Start()) std::abort();
    gRun->Frame()->ShowWindow(SW_SHOW);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    // One 3D frame before the program's end is registered: the toolkit's
    // OpenGL state, made on first use, must outlive the program's windows.
    gRun->Command(korvel::ID_VIEW_3D);
    DrawFrame();
    gRun->Command(korvel::ID_VIEW_3D);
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
    gRun->Command(korvel::ID_VIEW_3D);
    if (!CLooker::IsView3D()) std::abort();
    DrawFrame();
    gRun->RepaintAndViewAll();
    DrawFrame();
    gRun->Command(korvel::ID_VIEW_3D);
    if (!CLooker::IsView2D()) std::abort();
    gRun->View()->RedrawScreen();
    return 0;
}
