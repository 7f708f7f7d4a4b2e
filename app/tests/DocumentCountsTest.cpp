// Documents whose records ask for more than the file holds: a count of points,
// nodes, members, loops, layers, characters or pixels past what the bytes left
// could encode, or a record of another kind where the entity list expects an
// entity (whose own counts would size a grid). Each is opened through File >
// Open, refused as damaged, and the program's peak memory grows by no more
// than twice the file's size over what opening an undamaged document of the
// same size takes.
#include "AppFixture.h"

#include "framework/db/DbCurve.h"
#include "framework/db/DbCurve3d.h"
#include "framework/db/DbImage.h"
#include "framework/db/DbUnion.h"
#include "framework/looker/Dib.h"
#include "framework/looker/MemoryStatus.h"
#include "framework/looker/QVGlobal.h"
#include "framework/relayon/DBase.h"
#include "geometry/relief/GeCanvas.h"
#include "geometry/shapes2d/GeBezier.h"
#include "geometry/shapes2d/GeCombCurve.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes2d/GePolyline.h"
#include "geometry/shapes2d/GeRegion.h"
#include "geometry/shapes3d/GeCombCurve3d.h"
#include "geometry/shapes3d/GeLine3d.h"
#include "geometry/shapes3d/GeMesh.h"
#include "geometry/shapes3d/GeNrbCrv3d.h"
#include "geometry/shapes3d/GeOffsetCrv3d.h"
#include "geometry/shapes3d/GePolyline3d.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "testing/PeakResident.h"
#include "testing/ZigzagNurbs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace korvel_test;

namespace {

// Lines after the first record, so that the document is about 37 KB.
constexpr int kFillerLines = 600;
// A count every row's first record carries, patched to the hostile count.
constexpr int kMarkerCount = 1237;

std::vector<unsigned char> Int32Bytes(std::int32_t v)
{
    std::vector<unsigned char> out(4);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    return out;
}

std::vector<unsigned char> Concat(std::vector<unsigned char> a, const std::vector<unsigned char>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Where a row's marker is looked for.
enum class Occurrence { first, last };

struct CountRow {
    const char* label;
    // Name of the fixture data/hostile/counts_<fixture>.zdc written from the row.
    const char* fixture;
    // The first record of the entity list (the caller deletes it).
    std::function<CObject*()> make;
    // The first (or last) occurrence of `from` in the document becomes `to`;
    // nothing is patched when from is empty.
    std::vector<unsigned char> from, to;
    Occurrence at = Occurrence::first;
};

// A string's length prefix as the archive writes it (Unicode, shorter than 255).
std::vector<unsigned char> ShortStringPrefix(unsigned char length) { return {0xFF, 0xFE, 0xFF, length}; }
// A Unicode string's length prefix asking for 0x7FFFFFF0 characters.
const std::vector<unsigned char> kHugeStringPrefix = {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F};

CObject* NewPolyline2d()
{
    std::vector<double> xy(2 * kMarkerCount);
    for (int i = 0; i < kMarkerCount; ++i) xy[2 * i] = i, xy[2 * i + 1] = (i % 7) * 3.0;
    auto* curve = new CGePolyline;
    curve->Create(kMarkerCount, reinterpret_cast<double(*)[2]>(xy.data()));
    curve->CreateNewHandle();
    return new CDbCurve(curve);
}

CObject* NewBezier()
{
    std::vector<double> xy(2 * kMarkerCount);
    for (int i = 0; i < kMarkerCount; ++i) xy[2 * i] = i, xy[2 * i + 1] = (i % 5) * 2.0;
    auto* curve = new CGeBezier;
    curve->CreateEx(kMarkerCount, reinterpret_cast<double(*)[2]>(xy.data()));
    curve->CreateNewHandle();
    return new CDbCurve(curve);
}

CObject* NewPolyline3d()
{
    auto* curve = new CGePolyline3d(kMarkerCount, 0);
    for (int i = 0; i < kMarkerCount; ++i) {
        curve->m_strDisp.m_pPoints[i][0] = i;
        curve->m_strDisp.m_pPoints[i][1] = (i % 3) * 4.0;
        curve->m_strDisp.m_pPoints[i][2] = 1.0;
    }
    return new CDbCurve3d(curve);
}

CObject* NewNurbs() { return new CDbCurve3d(korvel_testing::NewZigzagNurbs(kMarkerCount, 5.0)); }

// Members of a composite, group or region: a list count (a WORD) before the
// first member's new-class tag, patched to 0xFFFE members.
constexpr int kCompositeMembers = 301;
const std::vector<unsigned char> kMembersMarker = {kCompositeMembers & 0xFF, kCompositeMembers >> 8, 0xFF, 0xFF};
const std::vector<unsigned char> kHugeListCount = {0xFE, 0xFF, 0xFF, 0xFF};

CObject* NewComposite()
{
    auto* comb = new CGeCombCurve;
    for (int i = 0; i < kCompositeMembers; ++i) {
        const double a[2] = {static_cast<double>(i), 0.0}, b[2] = {i + 1.0, (i % 2) * 1.0};
        comb->AddTail(new CGeLine(a, b), 1);
    }
    comb->CreateNewHandle();
    return new CDbCurve(comb);
}

// A group of kCompositeMembers line entities.
CObject* NewGroup()
{
    auto* group = new CDbUnion;
    for (int i = 0; i < kCompositeMembers; ++i) {
        const double a[2] = {static_cast<double>(i), 0.0}, b[2] = {i + 1.0, (i % 2) * 1.0};
        auto* line = new CGeLine(a, b);
        line->CreateNewHandle();
        group->AddEntity(new CDbCurve(line));
    }
    return group;
}

// A 3D composite of kCompositeMembers lines.
CObject* NewComposite3d()
{
    auto* comb = new CGeCombCurve3d;
    for (int i = 0; i < kCompositeMembers; ++i) {
        double a[3] = {static_cast<double>(i), 0.0, 0.0}, b[3] = {i + 1.0, (i % 2) * 1.0, 2.0};
        comb->AddTail(new CGeLine3d(a, b));
    }
    comb->CalcBox();
    return new CDbCurve3d(comb);
}

// A region of kCompositeMembers square loops.
CObject* NewRegion()
{
    auto* region = new CGeRegion;
    for (int i = 0; i < kCompositeMembers; ++i) {
        BOX2<double> box;
        box.xmin = i * 3.0, box.ymin = 0.0, box.xmax = i * 3.0 + 2.0, box.ymax = 2.0;
        CGeRegion square(box);
        region->GetLoopList().AddTail(square.GetLoopList().RemoveHead());
    }
    region->CreateNewHandle();
    return new CDbCurve(region);
}

// The handle of the offset curve's header, just before its base list's count.
constexpr std::int32_t kOffsetHandle = 0x5A5A5A5A;

// A 3D offset of a line, its base stored as a list of one.
CObject* NewOffset3d()
{
    double p[3] = {0.0, 0.0, 0.0}, q[3] = {10.0, 5.0, 0.0}, up[3] = {0.0, 0.0, 1.0};
    auto* offset = new CGeOffsetCrv3d(new CGeLine3d(p, q), 0.5, up);
    offset->CalcBox();
    offset->SetHandle(static_cast<unsigned int>(kOffsetHandle));
    return new CDbCurve3d(offset);
}

// A picture of 37 x 41 pixels, whose sides are patched to 16000 x 16000 (1 GB).
CObject* NewPicture()
{
    auto* dib = new CDib;
    std::vector<BYTE> bgra(37 * 41 * 4, 0x80);
    dib->Create(37, 41, bgra.data());
    const double origin[2] = {0.0, 0.0};
    return new CDbImage(dib, origin);  // takes the bitmap's reference
}

CObject* NewCanvas()
{
    // The grid the record asks for is not made here: only its fields are stored.
    auto* canvas = new CGeCanvas;
    canvas->originX = 0.0f;
    canvas->originY = 0.0f;
    canvas->step = 0.1f;
    canvas->nx = 14000;
    canvas->ny = 14000;
    return canvas;
}

CObject* NewLine()
{
    const double a[2] = {0.0, 0.0}, b[2] = {10.0, 10.0};
    auto* line = new CGeLine(a, b);
    line->CreateNewHandle();
    return new CDbCurve(line);
}

const std::vector<CountRow>& CountRows()
{
    static const std::vector<CountRow> rows = {
        // A relief canvas where an entity is expected: its two counts size the grid.
        {"canvas record in the entity list (14000 x 14000)", "canvas_in_entity_list", NewCanvas, {}, {}},
        {"mesh record in the entity list", "mesh_in_entity_list", [] { return static_cast<CObject*>(new CGeMesh); },
         {}, {}},
        {"preview block size", "preview_size", NewLine, Int32Bytes(0), Int32Bytes(0x7FFFFFF0)},
        // The document's note follows the (empty) preview block.
        {"note length", "note_length", NewLine, Concat(Int32Bytes(0), ShortStringPrefix(0)),
         Concat(Int32Bytes(0), kHugeStringPrefix)},
        // The entity list's count, then its first record's new-class tag.
        {"entity count", "entity_count", NewLine, {(kFillerLines + 1) & 0xFF, (kFillerLines + 1) >> 8, 0xFF, 0xFF},
         {0xFE, 0xFF, 0xFF, 0xFF}},
        {"2D polyline point count", "polyline_count", NewPolyline2d, Int32Bytes(kMarkerCount), Int32Bytes(0x7FFFFFFF)},
        {"Bezier node count", "bezier_count", NewBezier, Int32Bytes(kMarkerCount), Int32Bytes(0x7FFFFFFF)},
        {"3D polyline point count", "polyline3d_count", NewPolyline3d, Int32Bytes(kMarkerCount),
         Int32Bytes(0x7FFFFFFF)},
        {"NURBS control point count", "nurbs_count", NewNurbs, Int32Bytes(kMarkerCount), Int32Bytes(0x7FFFFFF0)},
        {"composite member count", "composite_count", NewComposite, kMembersMarker, kHugeListCount},
        {"3D composite member count", "composite3d_count", NewComposite3d, kMembersMarker, kHugeListCount},
        {"group member count", "group_count", NewGroup, kMembersMarker, kHugeListCount},
        {"region loop count", "region_count", NewRegion, kMembersMarker, kHugeListCount},
        {"3D offset base count", "offset3d_count", NewOffset3d, Concat(Int32Bytes(kOffsetHandle), {0x01, 0x00, 0xFF, 0xFF}),
         Concat(Int32Bytes(kOffsetHandle), kHugeListCount)},
        {"picture pixel count", "picture_size", NewPicture, Concat(Int32Bytes(37), Int32Bytes(41)),
         Concat(Int32Bytes(16000), Int32Bytes(16000))},
        // The layers close the document: their list's count, then the first
        // layer's new-class tag; the name of its last layer, "0".
        {"layer count", "layer_count", NewLine, {0x01, 0x00, 0xFF, 0xFF}, kHugeListCount, Occurrence::last},
        {"layer name length", "layer_name_length", NewLine, Concat(ShortStringPrefix(1), {'0', 0x00}),
         kHugeStringPrefix, Occurrence::last},
    };
    return rows;
}

// A document as the program writes it (no preview, an empty note, the current
// version): the entity list holds first, then kFillerLines lines, then the
// program's layers.
std::vector<unsigned char> DocumentWith(CObject* first)
{
    std::vector<std::unique_ptr<CObject>> fillers;
    for (int i = 0; i < kFillerLines; ++i) {
        const double a[2] = {i * 2.0, 0.0}, b[2] = {i * 2.0 + 1.0, 50.0};
        auto* line = new CGeLine(a, b);
        line->CreateNewHandle();
        fillers.emplace_back(new CDbCurve(line));
    }
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << std::int32_t{0};
        ar << CString() << kDocVersionCurrent;
        ar.WriteCount(static_cast<DWORD>(fillers.size() + 1));
        ar << first;
        for (const auto& filler : fillers) ar << filler.get();
        CDBase* db = CDBase::Instance();
        ar.WriteCount(static_cast<DWORD>(db->GetLayerCnt()));
        for (int i = 0; i < db->GetLayerCnt(); ++i) ar << static_cast<const CObject*>(db->GetLayer(i));
        ar << std::int32_t{CLayer::GetCurrentLayerID()} << std::int32_t{1} << std::int32_t{1};
        ar.Close();
    }
    const auto length = static_cast<std::size_t>(file.GetLength());
    std::vector<unsigned char> bytes(length);
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(length));
    return bytes;
}

// The row's document, damaged as the row says; empty when its marker is missing.
std::vector<unsigned char> Damaged(std::vector<unsigned char> bytes, const CountRow& row)
{
    if (row.from.empty()) return bytes;
    const auto at = row.at == Occurrence::first
                        ? std::search(bytes.begin(), bytes.end(), row.from.begin(), row.from.end())
                        : std::find_end(bytes.begin(), bytes.end(), row.from.begin(), row.from.end());
    if (at == bytes.end()) return {};
    const auto offset = at - bytes.begin();
    bytes.erase(at, at + static_cast<std::ptrdiff_t>(row.from.size()));
    bytes.insert(bytes.begin() + offset, row.to.begin(), row.to.end());
    return bytes;
}

class DocumentCountsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // A machine with 64 GB free: only the reader's own checks can refuse a grid.
        const std::string meminfo = PathOf("meminfo");
        WriteBytes(meminfo, Bytes("MemTotal: 67108864 kB\nMemAvailable: 67108864 kB\n"));
        looker::testing::SetMemoryFiles(meminfo.c_str(), nullptr);
    }
    void TearDown() override
    {
        looker::testing::SetMemoryFiles(nullptr, nullptr);
        AppTest::TearDown();
    }
    static std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

    // Opens the bytes through File > Open; the peak memory growth in bytes.
    std::int64_t Open(const std::vector<unsigned char>& bytes)
    {
        WriteBytes(PathOf("counts.zdc"), bytes);
        m_prompt.m_messages.clear();
        m_prompt.m_paths.push_back(CPathOf("counts.zdc"));
        const korvel_testing::PeakGrowth growth;
        Doc()->OnFileOpen();
        return growth.Bytes();
    }
};

TEST_F(DocumentCountsTest, RecordsAskingForMoreThanTheFileHoldsAreRefusedWithoutAllocating)
{
    ASSERT_TRUE(Start());
    // The program's own baseline: what opening an undamaged document of the
    // same size takes, and what refusing a truncated one takes (each the
    // second time, so that what the first open sets up once is not counted).
    std::unique_ptr<CObject> line(NewLine());
    const std::vector<unsigned char> good = DocumentWith(line.get());
    const std::vector<unsigned char> truncated(good.begin(), good.begin() + good.size() / 2);
    std::int64_t baseline = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const std::int64_t opened = Open(good);
        ASSERT_TRUE(m_prompt.m_messages.empty());
        ASSERT_EQ(CDBase::Instance()->GetCount(), kFillerLines + 1);
        Doc()->SetModifiedFlag(FALSE);
        m_app->OnFileNew();
        const std::int64_t refused = Open(truncated);
        ASSERT_EQ(m_prompt.m_messages.size(), 1u) << "a truncated document is refused";
        baseline = std::max(opened, refused);
    }

    for (const CountRow& row : CountRows()) {
        std::unique_ptr<CObject> first(row.make());
        const std::vector<unsigned char> whole = DocumentWith(first.get());
        const std::vector<unsigned char> bytes = Damaged(whole, row);
        ASSERT_FALSE(bytes.empty()) << row.label << ": marker not found";
        EXPECT_GT(bytes.size(), 30000u) << row.label;
        if (!row.from.empty()) {
            // Undamaged, the same document opens: the patched count is all that refuses it.
            Open(whole);
            EXPECT_TRUE(m_prompt.m_messages.empty()) << row.label;
            EXPECT_EQ(CDBase::Instance()->GetCount(), kFillerLines + 1) << row.label;
            Doc()->SetModifiedFlag(FALSE);
            m_app->OnFileNew();
        }
        const std::int64_t growth = Open(bytes);
        EXPECT_EQ(m_prompt.m_messages.size(), 1u) << row.label << ": refused as damaged";
        EXPECT_EQ(CDBase::Instance()->GetCount(), 0) << row.label;
        EXPECT_LT(growth, baseline + 2 * static_cast<std::int64_t>(bytes.size()))
            << row.label << ": peak memory grew by " << growth << " bytes for a file of " << bytes.size()
            << " (the program's baseline: " << baseline << ")";
    }
}

// Writes each row's damaged document into the folder KORVEL_WRITE_COUNT_FIXTURES
// names: the committed fixtures data/hostile/counts_*.zdc and the fuzz seeds.
TEST_F(DocumentCountsTest, DISABLED_WriteFixtures)
{
    const char* folder = std::getenv("KORVEL_WRITE_COUNT_FIXTURES");
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(Start());
    for (const CountRow& row : CountRows()) {
        std::unique_ptr<CObject> first(row.make());
        WriteBytes((std::filesystem::path(folder) / (std::string("counts_") + row.fixture + ".zdc")).string(),
                   Damaged(DocumentWith(first.get()), row));
    }
    // Large and many-entity documents, saved by the program.
    const auto save = [&](const char* name) {
        Doc()->OnSaveDocument(CString::FromUtf8((std::filesystem::path(folder) / name).string()));
        Doc()->SetModifiedFlag(FALSE);
        m_app->OnFileNew();
    };
    for (int c = 0; c < 40; ++c)
        CDBase::Instance()->AddTail(new CDbCurve3d(korvel_testing::NewZigzagNurbs(250, 1e6, c * 3e6)));
    save("nurbs_forty_curves.zdc");
    std::vector<CGeCurve*> lines;
    for (int i = 0; i < 5000; ++i) {
        const double a[2] = {(i % 100) * 10.0, (i / 100) * 10.0}, b[2] = {a[0] + 7.0, a[1] + (i % 7)};
        lines.push_back(new CGeLine(a, b));
        lines.back()->CreateNewHandle();
    }
    AddCurveEntities(lines);
    save("lines_5000.zdc");
}

}  // namespace
