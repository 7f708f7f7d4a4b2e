// Opening documents of many NURBS curves through the program (File > Open's
// own call, OpenDocumentFile, then one full repaint), in-process on the
// offscreen platform. Each curve has 250 control points zig-zagging 1 km
// (10 KB of record): before its display points were held by a chord tolerance
// relative to its size and by the document's budget, one such curve had about
// a million of them. Arg: the number of curves. Counters: the file's size
// (file_kb), the seconds of the open (open_s) and of the repaint after it
// (repaint_s), the growth of the process's peak resident memory over the first
// open and repaint (peak_mb, over what the program held before it) and the
// display points of all curves after the open (display_points).

#include "bench/InProcessProgram.h"

#include "app/KorvelDoc.h"
#include "framework/db/DbCurve3d.h"
#include "framework/looker/QVGlobal.h"
#include "framework/relayon/DBase.h"
#include "testing/PeakResident.h"
#include "testing/ZigzagNurbs.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kControlPoints = 250;
constexpr double kAmplitude = 1e6;  // 1 km in millimetres

bench::InProcessProgram* g_program = nullptr;

CKorvelDoc* Doc() { return dynamic_cast<CKorvelDoc*>(g_program->view->GetDocument()); }

// A document of n curves, each zig-zagging kAmplitude over its 250 control points.
std::string WriteDocument(int n)
{
    CDBase::Instance()->DelAllEnt();
    for (int c = 0; c < n; ++c)
        CDBase::Instance()->AddTail(new CDbCurve3d(korvel_testing::NewZigzagNurbs(kControlPoints, kAmplitude, c * 3.0 * kAmplitude)));
    const std::string path = g_program->dir.filePath(QString("nurbs%1.zdc").arg(n)).toStdString();
    Doc()->OnSaveDocument(CString::FromUtf8(path));
    Doc()->SetModifiedFlag(FALSE);
    g_program->app->OnFileNew();
    return path;
}

double Seconds(const std::chrono::steady_clock::time_point& since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_OpenNurbsDocument(benchmark::State& state)
{
    if (g_program == nullptr) {
        state.SkipWithError("the program did not start");
        return;
    }
    const std::string path = WriteDocument(static_cast<int>(state.range(0)));
    const CString cpath = CString::FromUtf8(path);
    double openSeconds = 0.0, repaintSeconds = 0.0, peakMb = -1.0;
    int runs = 0;
    for (auto _ : state) {
        const korvel_testing::PeakGrowth growth;
        const auto t0 = std::chrono::steady_clock::now();
        if (g_program->app->OpenDocumentFile(cpath) == nullptr) {
            state.SkipWithError("the document did not open");
            return;
        }
        openSeconds += Seconds(t0);
        const auto t1 = std::chrono::steady_clock::now();
        g_program->view->RedrawScreen();
        repaintSeconds += Seconds(t1);
        if (peakMb < 0.0) peakMb = static_cast<double>(growth.Bytes()) / (1024.0 * 1024.0);
        ++runs;
        state.PauseTiming();
        Doc()->SetModifiedFlag(FALSE);
        g_program->app->OnFileNew();
        state.ResumeTiming();
    }
    // Display points of the document as opened, once more for the counter.
    g_program->app->OpenDocumentFile(cpath);
    double points = 0.0;
    for (CDbEntity* entity : CDBase::Instance()->GetEntities())
        if (auto* holder = dynamic_cast<CDbCurve3d*>(entity); holder != nullptr && holder->GetCurve() != nullptr)
            points += holder->GetCurve()->m_strDisp.m_nCount;
    Doc()->SetModifiedFlag(FALSE);
    g_program->app->OnFileNew();
    state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
    state.counters["open_s"] = openSeconds / runs;
    state.counters["repaint_s"] = repaintSeconds / runs;
    state.counters["peak_mb"] = peakMb;
    state.counters["display_points"] = points;
}
BENCHMARK(BM_OpenNurbsDocument)->Arg(1)->Arg(10)->Arg(40)->Arg(120)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    bench::InProcessProgram program;
    if (program.Start(1200, 800)) g_program = &program;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_program = nullptr;
    program.Stop();
    return 0;
}
