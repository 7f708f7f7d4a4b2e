// Writes the seeds that the program itself produces into fuzz/corpus: a
// document (every 2D and 3D curve kind, a group, a picture, guide lines, two
// layers), a selection payload of the clipboard, single object records of
// the storable classes, a command configuration file, the registry profile
// the program writes and a picture of every format the toolkit reads.
// Written with the settings object the program creates at start-up, so that
// shapes carry their handles and headers as in the program's own files. Run once after the stored formats change:
// fuzz_seeds <fuzz/corpus folder>.
#include "ConfigCommands.h"
#include "ProgramRun.h"
#include "framework/db/DbAidLine.h"
#include "framework/db/DbCurve.h"
#include "framework/db/DbCurve3d.h"
#include "framework/db/DbImage.h"
#include "framework/db/DbUnion.h"
#include "framework/looker/Dib.h"
#include "framework/looker/Tool.h"
#include "framework/panora/ZdcFilePreview.h"
#include "framework/relayon/DBase.h"
#include "geometry/shapes2d/GeArc.h"
#include "geometry/shapes2d/GeBezier.h"
#include "geometry/shapes2d/GeCircle.h"
#include "geometry/shapes2d/GeCombCurve.h"
#include "geometry/shapes2d/GeEllipse.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes2d/GePoint.h"
#include "geometry/shapes2d/GePolyline.h"
#include "geometry/shapes2d/GeRegion.h"
#include "geometry/shapes2d/Layer.h"
#include "geometry/shapes3d/GeArc3d.h"
#include "geometry/shapes3d/GeCombCurve3d.h"
#include "geometry/shapes3d/GeLine3d.h"
#include "geometry/shapes3d/GeNrbCrv3d.h"
#include "geometry/shapes3d/GeOffsetCrv3d.h"
#include "geometry/shapes3d/GePolyline3d.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

void Write(const std::string& path, const std::function<void(CArchive&)>& body)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        body(ar);
        ar.Close();
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(file.GetData(), 1, static_cast<std::size_t>(file.GetLength()), f);
    std::fclose(f);
}

// A drawing of every kind of curve entity, 2D and 3D, a group, a picture and
// guide lines, on two layers.
void FillDatabase(CDBase& db)
{
    const double p[2] = {0, 0}, q[2] = {40, 10}, r[2] = {60, 30};
    db.AddTail(dbGenLine(p, q));
    db.AddTail(dbGenRect(p, r));
    db.AddTail(dbGenCurve(new CGeCircle(q, 5, 1)));
    auto* arc = new CGeArc;
    arc->CreateCSEAngle(r, 8, 0.0, 1.5);
    db.AddTail(dbGenCurve(arc));
    double pts[4][2] = {{0, 0}, {10, 20}, {30, 5}, {50, 25}};
    auto* spline = new CGeBezier;
    spline->Create(4, pts);
    db.AddTail(dbGenCurve(spline));
    db.AddTail(dbGenCurve(new CGePoint(r)));
    db.AddTail(dbGenCurve(new CGeEllipse(r, 12, 5, 0.4, 0)));
    auto* polyline = new CGePolyline;
    polyline->Create(4, pts);
    db.AddTail(dbGenCurve(polyline));
    auto* comb = new CGeCombCurve;
    comb->AddTail(new CGeLine(p, q), 1);
    comb->AddTail(new CGeLine(q, r), 1);
    db.AddTail(dbGenCurve(comb));
    auto* loop = new CGeLoop;
    loop->AddTail(new CGeLine(p, q), 1);
    loop->AddTail(new CGeLine(q, r), 1);
    loop->AddTail(new CGeLine(r, p), 1);
    db.AddTail(dbGenCurve(loop));
    BOX2<double> box;
    box.xmin = 70, box.ymin = 0, box.xmax = 90, box.ymax = 15;
    db.AddTail(dbGenCurve(new CGeRegion(box)));
    auto* group = new CDbUnion;
    group->AddEntity(dbGenLine(q, r));
    group->AddEntity(dbGenRect(q, r));
    db.AddTail(group);

    double a[3] = {0, 0, 0}, b[3] = {30, 10, 5}, c[3] = {50, 40, -5};
    std::vector<CGeCurve3d*> curves3d = {new CGeLine3d(a, b)};
    auto* arc3d = new CGeArc3d;
    arc3d->Create3Pnt(a, b, c);
    curves3d.push_back(arc3d);
    double poly3d[3][3] = {{0, 0, 0}, {30, 10, 5}, {50, 40, -5}};
    auto* polyline3d = new CGePolyline3d;
    polyline3d->Create(3, poly3d);
    curves3d.push_back(polyline3d);
    double nodes[4][3] = {{0, 0, 0}, {10, 20, 3}, {30, 5, 6}, {50, 25, 0}};
    auto* nurbs = new CGeNrbCrv3d;
    nurbs->CreateInterp(nodes, 4, 3, 1e-3);
    curves3d.push_back(nurbs);
    auto* comb3d = new CGeCombCurve3d;
    comb3d->AddTail(new CGeLine3d(a, b));
    comb3d->AddTail(new CGeLine3d(b, c));
    curves3d.push_back(comb3d);
    double up[3] = {0, 0, 1};
    curves3d.push_back(new CGeOffsetCrv3d(new CGeLine3d(b, c), 2.5, up));
    for (CGeCurve3d* curve : curves3d) db.AddTail(new CDbCurve3d(curve));

    auto* dib = new CDib;
    const BYTE pixels[4 * 3 * 4] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    dib->Create(4, 3, pixels);
    db.AddTail(new CDbImage(dib, r));
    db.AddTail(new CDbAidLine(25.0, CDbAidLine::kVertical));
    db.AddTail(new CDbAidLine(12.5, CDbAidLine::kHorizontal));

    // A second layer holding the group.
    auto* layer = new CLayer(CString(L"cut"));
    layer->SetColor(RGB(200, 40, 40));
    db.AddLayer(layer);
    group->SetLayerID(layer->GetID());
}

// A small picture in every format the toolkit's installed plug-ins read, for
// the picture readers and for Read In (whose readers pick the decoder by the
// content, whatever the name's extension): the toolkit's own writers where it
// has one, hand-made files of the read-only formats.
void WritePictures(const std::string& dir)
{
    QImage picture(6, 5, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgba(40 * x, 50 * y, 120, 255 - 30 * x));
    std::vector<std::pair<std::string, QByteArray>> files;
    for (const char* format : {"png", "bmp", "gif", "jpeg", "tiff", "webp", "ico", "icns", "wbmp", "ppm", "xpm"}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (QImageWriter(&buffer, format).write(picture)) files.emplace_back(format, buffer.data());
    }
    files.emplace_back("svg", QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='6' height='5'>"
                                         "<rect x='1' y='1' width='4' height='3' fill='red'/></svg>"));
    // An uncompressed true-colour TGA of 2 x 2 pixels.
    QByteArray tga(18, '\0');
    tga[2] = 2, tga[12] = 2, tga[14] = 2, tga[16] = 24;
    tga.append(QByteArray(2 * 2 * 3, '\x7f'));
    files.emplace_back("tga", tga);
    for (const auto& [format, bytes] : files) {
        const std::string name = "/picture_" + format;
        std::ofstream(dir + "/fuzz_image" + name + ".img", std::ios::binary).write(bytes.constData(), bytes.size());
        // Read In's first byte picks the name's extension: .png for every picture.
        std::ofstream in(dir + "/fuzz_read_in" + name + ".bin", std::ios::binary);
        in.put('\x02');
        in.write(bytes.constData(), bytes.size());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The settings object as the program creates it at start-up.
    gNewQVGlobal();
    CDBase* db = CDBase::Instance();
    FillDatabase(*db);

    CMemFile document;
    {
        CArchive ar(&document, CArchive::store);
        CZdcFilePreview preview;
        preview.GenBitmap(1);
        preview.BitmapSerialize(ar);
        db->Serialize(ar);
        ar.Close();
    }
    const auto writeDocument = [&document](const std::string& path, const char* lead) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return;
        std::fputs(lead, f);
        std::fwrite(document.GetData(), 1, static_cast<std::size_t>(document.GetLength()), f);
        std::fclose(f);
    };
    writeDocument(dir + "/fuzz_document/saved.zdc", "");
    for (const char* folder : {"/fuzz_open_road/saved.zdc", "/fuzz_open_argv/saved.zdc", "/fuzz_view_3d/saved.zdc"})
        writeDocument(dir + folder, "");
    writeDocument(dir + "/fuzz_read_in/saved.zdc", "\x01");  // the name's extension .zdc
    for (const char* folder : {"/fuzz_clipboard/payload.bin", "/fuzz_paste_road/payload.bin"}) {
        Write(dir + folder, [db](CArchive& ar) {
            ar << 30.0 << 15.0;
            db->GetEntities().Serialize(ar);
        });
    }
    int n = 0;
    for (CDbEntity* entity : db->GetEntities()) {
        Write(dir + "/fuzz_archive_object/entity" + std::to_string(n++) + ".bin",
              [entity](CArchive& ar) { ar << entity << entity; });
    }
    std::vector<CTool*> tools = {new CTBall(6), new CTBull(8, 1), new CTConnic, new CTTaperBall, new CTDrill};
    n = 0;
    for (CTool* tool : tools) {
        Write(dir + "/fuzz_archive_object/tool" + std::to_string(n++) + ".bin", [tool](CArchive& ar) { ar << tool; });
        delete tool;
    }
    Write(dir + "/fuzz_command_config/Command-chs.cfg", [](CArchive& ar) {
        CRelayon hub;
        fuzz::RegisterConfigCommands(hub);
        ar << std::int32_t{0} << std::int32_t{1};
        hub.Serialize(ar);
    });
    CDBase::Uninstance();
    looker::testing::ResetQVGlobal();

    // The registry profile the program writes when it ends.
    {
        fuzz::ProgramRun run;
        if (run.Start()) run.Close();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(run.ProfileDir()))
            if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), dir + "/fuzz_profile/written.ini",
                                                                    std::filesystem::copy_options::overwrite_existing);
    }
    WritePictures(dir);
    return 0;
}
