// Contour-parallel paths against a record made before the searches under them were sped
// up (the grid and sweep of section boxes): every entity of each path with its kind, its
// number of points, its ends, its length and the mean of its points. The same answers to
// rounding, so that a faster search can be shown to find the same rings.
//
// The record (testing/data/pockets/follow_paths.txt) was written by this test with
// KORVEL_WRITE_FOLLOW_RECORD=<file>; see testing/data/pockets/README.md.
#include "FollowFixtures.h"

#include "testing/PocketCheck.h"
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/CutPath.h"
#include "toolpath/contours/PathGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using clipperpaths::Polygon;

// Coordinates of the record agree with a new run to this (mm): far below any tolerance of
// the kernel, far above the rounding of sums over a path's points.
constexpr double kSame = 1e-7;

struct Entity {
    int type = 0;
    long points = 0;
    double values[7] = {};  // first x, y, last x, y, length, mean x, mean y
};

struct Record {
    std::string label;
    std::vector<Entity> entities;
};

Polygon RegularPolygon(int n)
{
    Polygon p;
    for (int i = 0; i < n; ++i)
        p.push_back({50 * std::cos(2 * M_PI * i / n), 50 * std::sin(2 * M_PI * i / n)});
    return p;
}

// The pockets of the record with their steps.
std::vector<followtest::Pocket> RecordPockets()
{
    std::vector<followtest::Pocket> out;
    for (int n : {300, 5000}) {
        std::string label = std::to_string(n);
        label.append("-gon");
        out.push_back({label, std::unique_ptr<CSmartLoop>(followtest::RegionLoop(RegularPolygon(n), {})), 1.0});
    }
    for (followtest::Pocket& p : followtest::Pockets())
        if (p.name == "glyph region 0" || p.name == "perforated plate" || p.name == "shoreline bay" || p.name == "comb")
            out.push_back(std::move(p));
    return out;
}

Record PathRecord(followtest::Pocket& pk)
{
    Record r{pk.name, {}};
    CPathCombine out(1);
    DVN_CutFollowDef def;
    def.step = pk.step;
    DVN_CornerType corner{4, 0, 0};
    DVN_OrderType order;
    EXPECT_EQ(pk.loop->CreateFollowPath(out, def, corner, order), 1) << pk.name;
    const std::vector<Polygon> lines = pocketcheck::PathPolylines(out);
    std::size_t k = 0;
    for (const CPathEntity* e = out.head; e; e = e->next, ++k) {
        const Polygon& p = lines[k];
        Entity x;
        x.type = e->type;
        x.points = static_cast<long>(p.size());
        if (!p.empty()) {
            double len = 0, sx = 0, sy = 0;
            for (std::size_t i = 0; i < p.size(); ++i) {
                sx += p[i][0];
                sy += p[i][1];
                if (i > 0)
                    len += std::hypot(p[i][0] - p[i - 1][0], p[i][1] - p[i - 1][1]);
            }
            const double n = static_cast<double>(p.size());
            x.values[0] = p.front()[0], x.values[1] = p.front()[1], x.values[2] = p.back()[0], x.values[3] = p.back()[1];
            x.values[4] = len, x.values[5] = sx / n, x.values[6] = sy / n;
        }
        r.entities.push_back(x);
    }
    return r;
}

void Write(const std::string& path, const std::vector<Record>& records)
{
    std::ofstream f(path);
    for (const Record& r : records) {
        f << "> " << r.label << "\n" << r.entities.size() << "\n";
        for (const Entity& e : r.entities) {
            char buf[512];
            std::snprintf(buf, sizeof buf, "%d %ld %.12f %.12f %.12f %.12f %.12f %.12f %.12f\n", e.type, e.points, e.values[0],
                          e.values[1], e.values[2], e.values[3], e.values[4], e.values[5], e.values[6]);
            f << buf;
        }
    }
}

std::vector<Record> Read(const std::string& path)
{
    std::vector<Record> out;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("> ", 0) != 0)
            break;
        Record r{line.substr(2), {}};
        std::size_t n = 0;
        f >> n;
        for (std::size_t i = 0; i < n && f; ++i) {
            Entity e;
            f >> e.type >> e.points;
            for (double& v : e.values)
                f >> v;
            r.entities.push_back(e);
        }
        std::getline(f, line);
        out.push_back(r);
    }
    return out;
}

TEST(FollowPaths, SameAsTheRecordedPaths)
{
    std::vector<Record> now;
    for (followtest::Pocket& pk : RecordPockets())
        now.push_back(PathRecord(pk));
    if (const char* path = std::getenv("KORVEL_WRITE_FOLLOW_RECORD")) {
        Write(path, now);
        GTEST_SKIP() << "record written to " << path;
    }
    std::string record = KORVEL_TESTING_DATA;
    record.append("/pockets/follow_paths.txt");
    const std::vector<Record> before = Read(record);
    ASSERT_EQ(before.size(), now.size()) << "the record's pockets";
    for (std::size_t i = 0; i < now.size(); ++i) {
        const Record& a = before[i];
        const Record& b = now[i];
        ASSERT_EQ(a.label, b.label);
        ASSERT_EQ(a.entities.size(), b.entities.size()) << a.label;
        EXPECT_GT(b.entities.size(), 1u) << "not vacuous: " << a.label;
        double worst = 0;
        for (std::size_t k = 0; k < a.entities.size(); ++k) {
            const Entity& x = a.entities[k];
            const Entity& y = b.entities[k];
            EXPECT_EQ(x.type, y.type) << a.label << " entity " << k;
            EXPECT_EQ(x.points, y.points) << a.label << " entity " << k;
            for (int v = 0; v < 7; ++v)
                worst = std::max(worst, std::fabs(x.values[v] - y.values[v]));
        }
        EXPECT_LE(worst, kSame) << a.label;
    }
}

}  // namespace
