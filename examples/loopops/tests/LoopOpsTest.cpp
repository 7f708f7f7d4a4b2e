// The headless example run as a user runs it: on a fjord coast and on a pocket with
// holes, offsets and Booleans; its text output equals the loop functions' result in this
// process, and it writes an SVG picture. Bad arguments and files give a message and a
// non-zero exit.
#include "examples/loopops/LoopText.h"

#include "testing/Shorelines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using loopops::Polygon;

// Fixture for the tests that run the built example as a separate process: each test gets a fresh
// scratch directory, writes its input loops there, runs the program with a command line and reads
// back the files it wrote.
class LoopOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name gives test processes that run at the same time different
        // directories, so none sees or deletes another's files.
        m_dir = fs::temp_directory_path() / ("loopops_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    // Removes the directory and every file the test wrote there, so the next test starts with an
    // empty one.
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::vector<Polygon>& polys)
    {
        const fs::path p = m_dir / name;
        // Writes polys as loop text and returns the full path for a command line; a second call
        // with the same name overwrites the file.
        std::ofstream out(p);
        loopops::WriteLoops(out, polys);
        return p.string();
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    static int Run(const std::string& args)
    {
        // LOOPOPS_PROGRAM names the built example. Its output and error streams are thrown away,
        // so a caller sees only the status, which std::system gives as a wait status: 0 only for a
        // normal exit with code 0; tests that need the code itself take WEXITSTATUS of it.
        std::string cmd = LOOPOPS_PROGRAM;
        cmd.append(" ").append(args).append(" > /dev/null 2>&1");
        return std::system(cmd.c_str());
    }
    static std::string Slurp(const std::string& path)
    {
        // A file that cannot be opened gives an empty string, since nothing is read from the
        // stream.
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path m_dir;
};

std::string Text(GeLoopList& result)
{
    // The text the program is expected to write: the loops flattened at 0.001 and written as loop
    // text, so the string comparison holds only when the program writes its result with this same
    // flattening.
    std::ostringstream s;
    loopops::WriteLoops(s, loopops::Flatten(result, 0.001));
    return s.str();
}

// A 60 x 40 plate with a square and a near-round hole, and a bar across it.
std::vector<Polygon> Plate()
{
    // The round hole: 72 points on a circle of radius 6 about (40, 20); 72 steps of 0.0872664626
    // make one full turn, and the negative angle runs the points clockwise.
    Polygon round;
    for (int i = 0; i < 72; ++i)
        round.push_back({40 + 6 * std::cos(-i * 0.0872664626), 20 + 6 * std::sin(-i * 0.0872664626)});
    // The outer rectangle runs counter-clockwise and both holes clockwise; the holes lie apart
    // inside it, the square over 10..20 on both axes, the circle over x 34..46.
    return {{{0, 0}, {60, 0}, {60, 40}, {0, 40}}, {{10, 10}, {10, 20}, {20, 20}, {20, 10}}, round};
}

TEST_F(LoopOps, OffsetsMatchTheInProcessResult)
{
    std::vector<Polygon> coast = shorelines::Read("iceland_fjords");
    ASSERT_FALSE(coast.empty());
    // Keeps at most the first five coast loops.
    coast.resize(std::min<std::size_t>(coast.size(), 5));
    // Each row: the input loops, the offset distance, and the corner and mode values passed
    // unchanged to acGeLoopListOffset.
    const struct {
        const char* label;
        std::vector<Polygon> polys;
        double d;
        int corner, mode;
    } rows[] = {
        {"coast inward 0.5", coast, 0.5, 4, 0},
        {"coast outward 2", coast, 2, 4, 2},
        {"plate inward 2 bevel", Plate(), 2, 1, 0},
        {"plate outward 0.5 sharp", Plate(), 0.5, 3, 2},
        {"darted loop outward 5 sharp", {{{10, 12.6233}, {8.4403, 15.1540}, {10, 13.9171}, {10, 16.972}, {5.0139, 21.5747}, {2.4893, 3.7568}, {10, 10.7032}}}, 5, 3, 2},
    };
    for (const auto& r : rows) {
        // Every row overwrites the same in.txt, out.txt and out.svg.
        const std::string in = Write("in.txt", r.polys);
        // std::to_string writes six decimals, e.g. "0.500000", so these distances reach the
        // program exactly; one with more digits would be rounded on the command line while the
        // in-process call got the full value.
        ASSERT_EQ(Run("offset " + in + " " + std::to_string(r.d) + " " + std::to_string(r.corner) + " " +
                      std::to_string(r.mode) + " " + Path("out.txt") + " " + Path("out.svg")),
                  0)
            << r.label;
        GeLoopList loops, result;
        loopops::ToLoops(r.polys, loops);
        // The same offset computed in this process from the same polygons gives the expected
        // result.
        acGeLoopListOffset(&loops, r.d, r.corner, r.mode, &result);
        EXPECT_GT(result.GetCount(), 0) << r.label;
        EXPECT_EQ(Slurp(Path("out.txt")), Text(result)) << r.label;
        // rfind from position 0 looks only at position 0, so this checks that the SVG file begins
        // with "<svg".
        EXPECT_EQ(Slurp(Path("out.svg")).rfind("<svg", 0), 0u) << r.label;
        loopops::Free(loops);
        loopops::Free(result);
    }
}

TEST_F(LoopOps, BooleansMatchTheInProcessResult)
{
    std::vector<Polygon> a = Plate(), b = Plate();
    // b is the plate shifted by (7.5, 5), so its outline and holes overlap those of a.
    for (Polygon& p : b)
        for (auto& q : p)
            q = {q[0] + 7.5, q[1] + 5};
    const std::string fa = Write("a.txt", a), fb = Write("b.txt", b);
    // Each op code is run through the program and in this process, and the two results are
    // compared as text.
    for (int op : {0, 1, 3}) {
        ASSERT_EQ(Run("bool " + fa + " " + fb + " " + std::to_string(op) + " " + Path("out.txt")), 0) << op;
        GeRegionList ra, rb;
        // The Boolean takes region lists, not loop lists; they are built again and freed on each
        // pass.
        loopops::ToRegions(a, ra);
        loopops::ToRegions(b, rb);
        GeLoopList result;
        acGeLoopBool(&ra, &rb, op, &result);
        EXPECT_GT(result.GetCount(), 0) << op;
        EXPECT_EQ(Slurp(Path("out.txt")), Text(result)) << op;
        loopops::Free(ra);
        loopops::Free(rb);
        loopops::Free(result);
    }
}

TEST_F(LoopOps, BadArgumentsAndFilesFail)
{
    std::ofstream(Path("bad.txt")) << "1 2\nthree 4\n";
    // No command at all.
    EXPECT_NE(Run(""), 0);
    EXPECT_NE(Run("offset " + Path("missing.txt") + " 1 4 0 " + Path("o.txt")), 0);
    EXPECT_NE(Run("offset " + Path("bad.txt") + " 1 4 0 " + Path("o.txt")), 0);
    // The distance "x" is not a number, and the input is bad.txt as well.
    EXPECT_NE(Run("offset " + Path("bad.txt") + " x 4 0 " + Path("o.txt")), 0);
    // A Boolean on bad input, with no output path.
    EXPECT_NE(Run("bool " + Path("bad.txt") + " " + Path("bad.txt") + " 3"), 0);
}

// A 20 x 20 square with an 8 x 8 hole, its lower left corner at (x, y).
std::vector<Polygon> HoledSquare(double x, double y)
{
    // The outer square runs counter-clockwise and the hole clockwise, its corners 6 in from each
    // side.
    return {{{x, y}, {x + 20, y}, {x + 20, y + 20}, {x, y + 20}}, {{x + 6, y + 6}, {x + 6, y + 14}, {x + 14, y + 14}, {x + 14, y + 6}}};
}

// Refused calls of the loop functions say so on the error stream and exit non-zero,
// writing nothing; far from the origin the commands answer as near it.
TEST_F(LoopOps, RefusedCallsSayWhyAndFail)
{
    // With its lower left at 999999970 the square's far edge lies at 999999990, just inside the
    // magnitude of the -1e9 that the reader test accepts.
    const std::vector<Polygon> far = HoledSquare(999999970, 999999970);
    std::vector<Polygon> wide = HoledSquare(0, 0);
    // A triangle 2e6 to the right, so the loops together span more than 2e6 in x.
    wide.push_back({{2e6, 0}, {2e6 + 20, 0}, {2e6 + 20, 20}});
    // The edges (0, 0)-(10, 10) and (10, 0)-(0, 10) cross at (5, 5), so the loop crosses itself.
    const std::vector<Polygon> eight = {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}};
    const std::string fFar = Write("far.txt", far), fWide = Write("wide.txt", wide), fEight = Write("eight.txt", eight);
    const struct {
        const char* label;
        std::string args;
    } refused[] = {
        {"offset of loops wider than a kilometre", "offset " + fWide + " 1 4 2 " + Path("o.txt")},
        {"union of loops wider than a kilometre", "bool " + fWide + " " + fWide + " 3 " + Path("o.txt")},
        {"union with a figure eight", "bool " + fEight + " " + fFar + " 3 " + Path("o.txt")},
    };
    for (const auto& r : refused) {
        // Removing o.txt first means that its absence afterwards shows this run wrote nothing, not
        // that an earlier run did.
        fs::remove(Path("o.txt"));
        const std::string err = Path("err.txt");
        // Runs the program directly rather than through Run, so that its error stream is kept in
        // err.txt.
        const int rc = std::system((std::string(LOOPOPS_PROGRAM) + " " + r.args + " > /dev/null 2> " + err).c_str());
        EXPECT_NE(rc, 0) << r.label;
        EXPECT_NE(Slurp(err).find("refused"), std::string::npos) << r.label << ": " << Slurp(err);
        EXPECT_FALSE(fs::exists(Path("o.txt"))) << r.label;
    }
    // Offset outward by 1 and the union with itself: the hole stays, as near the origin.
    const std::vector<Polygon> near = HoledSquare(0, 0);
    const std::string fNear = Write("near.txt", near);
    // Each %s stands for the input file; the bool form names it twice, combining the figure with
    // itself.
    for (const std::string& args : {std::string("offset %s 1 4 2 "), std::string("bool %s %s 3 ")}) {
        std::vector<Polygon> answers[2];
        // answers[0] comes from the square at the origin, answers[1] from the same square moved by
        // 999999970 on both axes.
        for (int k = 0; k < 2; ++k) {
            std::string a = args;
            // Every %s is replaced; find starts again from the beginning after each replacement.
            for (std::size_t at; (at = a.find("%s")) != std::string::npos;)
                a.replace(at, 2, k == 0 ? fNear : fFar);
            ASSERT_EQ(Run(a + Path("o.txt")), 0) << a;
            std::ifstream in(Path("o.txt"));
            std::string error;
            ASSERT_TRUE(loopops::ReadLoops(in, answers[k], error)) << error;
        }
        ASSERT_EQ(answers[0].size(), 2u) << args << ": the loop and its hole";
        ASSERT_EQ(answers[1].size(), answers[0].size()) << args;
        // Point by point in the same order, the far answer less the shift must equal the near one.
        // Near 1e9 neighbouring doubles lie 2^-23, about 1.19e-7, apart, so 2.4e-7 allows about
        // two such steps.
        for (std::size_t i = 0; i < answers[0].size(); ++i) {
            ASSERT_EQ(answers[1][i].size(), answers[0][i].size()) << args;
            for (std::size_t j = 0; j < answers[0][i].size(); ++j)
                for (int c = 0; c < 2; ++c)
                    EXPECT_NEAR(answers[1][i][j][c] - 999999970, answers[0][i][j][c], 2.4e-7) << args << " point " << j;
        }
    }
}

TEST(LoopText, ReadsGmtSegments)
{
    // Traced: the '#' line is skipped; "> first" begins 0 0, 1 0, 1 1, 0 0; ">" begins 5 5, 6 5, 6
    // 6, and the blank line does not end that segment; "> two points" begins 1 1, 2 2. Only two
    // loops come out, so a two-point segment is not kept.
    std::istringstream in("# header\n> first\n0 0\n1 0\n1 1\n0 0\n>\n5 5\n6 5\n\n6 6\n> two points\n1 1\n2 2\n");
    std::vector<Polygon> loops;
    std::string error;
    ASSERT_TRUE(loopops::ReadLoops(in, loops, error));
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0].size(), 3u);  // the closing point dropped
    EXPECT_EQ(loops[1].size(), 3u);
    std::istringstream bad("0 0\n1 nan\n");
    EXPECT_FALSE(loopops::ReadLoops(bad, loops, error));
    EXPECT_NE(error.find("line 2"), std::string::npos);
}

// Found by fuzzing the reader: a line with more than two numbers or text after
// them was read as its first two, a coordinate beyond the geometry's range was taken, and a loop ending in two repeats of its first
// point kept one, so that the loops written did not read back the same.
TEST(LoopText, RefusesLinesThatAreNotTwoNumbersAndReadsBackWhatItWrites)
{
    struct Row {
        const char* label;
        const char* text;
        std::vector<std::size_t> sizes;  // empty: refused
    };
    const Row rows[] = {
        {"three numbers", "0 0\n10 0 5\n0 10\n", {}},
        // Found by fuzzing: a coordinate of -3e118 made the nesting into regions run without end.
        {"coordinate beyond the range", "0 0\n-2.9e118 0\n0 10\n", {}},
        {"coordinate at the range", "0 0\n-1e9 0\n0 10\n", {3}},
        {"text after the numbers", "0 0\n10 0\x0e\n0 10\n", {}},
        {"trailing blanks", "0 0 \t\r\n10 0\n0 10\n", {3}},
        {"closing point twice", "0 0\n10 0\n0 10\n0 0\n0 0\n", {3}},
        {"only the first point repeated", "1 1\n1 1\n1 1\n>\n0 0\n4 0\n4 4\n", {3}},
    };
    for (const Row& row : rows) {
        std::istringstream in(row.text);
        std::vector<Polygon> loops;
        std::string error;
        const bool read = loopops::ReadLoops(in, loops, error);
        ASSERT_EQ(read, !row.sizes.empty()) << row.label;
        if (!read) {
            EXPECT_NE(error.find("line 2"), std::string::npos) << row.label << ": " << error;
            continue;
        }
        std::vector<std::size_t> sizes;
        for (const Polygon& p : loops) sizes.push_back(p.size());
        EXPECT_EQ(sizes, row.sizes) << row.label;
        std::stringstream text;
        // Round trip: writing what was read and reading it again must give equal loops, point for
        // point.
        loopops::WriteLoops(text, loops);
        std::vector<Polygon> again;
        ASSERT_TRUE(loopops::ReadLoops(text, again, error)) << row.label;
        EXPECT_EQ(again, loops) << row.label;
    }
}

}  // namespace

namespace {

// Even-odd containment in the polygons, or within tol of an edge.
bool InsideOrNear(const std::vector<Polygon>& polys, const loopops::Pt& p, double tol)
{
    // Crossing-number test over all the polygons together: a point in a hole crosses both the
    // outline and the hole's edge and so counts as outside.
    bool in = false;
    for (const Polygon& poly : polys)
        for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
            const auto &a = poly[j], &b = poly[i];
            // The first condition holds only when the edge straddles the point's height, so b[1] -
            // a[1] is never zero in the division. Example: p = (5, 5) against the edge (10,
            // 0)-(10, 10) straddles it, the crossing x of 10 is right of 5, so in flips.
            if ((a[1] > p[1]) != (b[1] > p[1]) && p[0] < a[0] + (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]))
                in = !in;
            const double ux = b[0] - a[0], uy = b[1] - a[1];
            // t is the projection of p onto the edge, clamped to 0..1, so the distance is to the
            // nearest point of the segment itself, its ends included.
            const double t = std::clamp(((p[0] - a[0]) * ux + (p[1] - a[1]) * uy) / (ux * ux + uy * uy), 0.0, 1.0);
            // Being near any edge answers true at once, whatever the parity so far.
            if (std::hypot(a[0] + t * ux - p[0], a[1] + t * uy - p[1]) <= tol)
                return true;
        }
    return in;
}

TEST_F(LoopOps, PocketPathsStayInsideThePlateForEveryStrategy)
{
    const std::vector<Polygon> plate = Plate();
    const std::string in = Write("plate.txt", plate);
    for (const char* strategy : {"oneway", "zigzag", "spiral", "radial", "follow"}) {
        // Each strategy gets its own output and SVG files; radial is given 5 and the others 1.5.
        const std::string out = Path(std::string(strategy) + ".txt"), svg = Path(std::string(strategy) + ".svg");
        ASSERT_EQ(Run("pocket " + in + " " + strategy + " " + (std::string(strategy) == "radial" ? "5" : "1.5") + " " +
                      out + " " + svg),
                  0)
            << strategy;
        // Open polylines, two points and more (the loop reader keeps three and more).
        std::istringstream t(Slurp(out));
        std::vector<Polygon> paths;
        for (std::string line; std::getline(t, line);) {
            // A line beginning with '>' starts a new path; every other line must hold two numbers
            // and come after some '>'.
            if (line.rfind('>', 0) == 0) {
                paths.emplace_back();
                continue;
            }
            std::istringstream xy(line);
            loopops::Pt q;
            ASSERT_TRUE(!paths.empty() && (xy >> q[0] >> q[1])) << strategy << ": " << line;
            paths.back().push_back(q);
        }
        ASSERT_GT(paths.size(), 0u) << strategy;
        std::size_t points = 0;
        for (const Polygon& p : paths)
            for (const auto& q : p) {
                ++points;
                // Each point must lie inside the plate and outside its holes, or within 1e-6 of an
                // edge.
                EXPECT_TRUE(InsideOrNear(plate, q, 1e-6)) << strategy << " at " << q[0] << ", " << q[1];
            }
        // More than 40 points across all the paths.
        EXPECT_GT(points, 40u) << strategy;
        EXPECT_NE(Slurp(svg).find("#d02020"), std::string::npos) << strategy;
    }
    // An unknown strategy exits with code 2; WEXITSTATUS takes the code out of the status
    // std::system returns.
    EXPECT_EQ(WEXITSTATUS(Run("pocket " + in + " helix 1 " + Path("x.txt"))), 2);
}

}  // namespace

TEST_F(LoopOps, ReliefStampsTheRegionsIntoABitmap)
{
    // A 45-degree V cut off at 3 over a 20 x 10 rectangle, nodes 0.5 apart from -0.5.
    const std::string in = Write("rect.txt", {{{0, 0}, {20, 0}, {20, 10}, {0, 10}}});
    const std::string bmp = Path("rect.bmp");
    ASSERT_EQ(Run("relief " + in + " angle 3 0.5 " + bmp), 0);
    const std::string b = Slurp(bmp);
    // The 1078 bytes are the 14-byte file header, the 40-byte info header and a palette of 256
    // four-byte entries, so the pixel data, one byte per pixel, start there.
    ASSERT_GT(b.size(), 1078u);
    // Reads a little-endian 32-bit value, the byte order of BMP header fields.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                                          static_cast<unsigned char>(b[at + 2]) << 16 |
                                          static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
    };
    // Width and height are at bytes 18 and 22, and rows are padded to a multiple of 4 bytes. Nodes
    // from -0.5 to 20.5 at 0.5 give 43 columns, and from -0.5 to 10.5 give 23 rows; the stride is
    // (43 + 3) & ~3 = 44, so the file holds 1078 + 44 × 23 = 2090 bytes.
    const std::uint32_t w = u32(18), h = u32(22), stride = (w + 3) & ~3u;
    ASSERT_EQ(w, 43u);
    ASSERT_EQ(h, 23u);
    ASSERT_EQ(b.size(), 1078u + stride * h);
    auto pixel = [&](double x, double y) {
        // Node (x, y) is column round((x + 0.5) / 0.5) and row round((y + 0.5) / 0.5), counted
        // from the start of the pixel data: (10, 5) is column 21, row 11.
        const auto i = static_cast<std::size_t>(std::lround((x + 0.5) / 0.5)), j = static_cast<std::size_t>(std::lround((y + 0.5) / 0.5));
        return static_cast<int>(static_cast<unsigned char>(b[1078 + j * stride + i]));
    };
    EXPECT_EQ(pixel(10, 5), 250) << "the middle reaches the full height";
    // 83 is 250 / 3 rounded down: 1 from the border, the 45-degree cut is 1 deep out of the full
    // 3, which maps to 250.
    EXPECT_EQ(pixel(10, 1), 83) << "1 from the border: a third of it";
    EXPECT_EQ(pixel(-0.5, 5), 0) << "nothing outside";
    EXPECT_EQ(pixel(10, 10), 0) << "nothing on the border";
    // An unknown shape name exits with code 2.
    EXPECT_EQ(WEXITSTATUS(Run("relief " + in + " bowl 3 0.5 " + bmp)), 2);
    EXPECT_NE(Run("relief " + in + " angle 3 0 " + bmp), 0) << "no grid at step 0";
}
