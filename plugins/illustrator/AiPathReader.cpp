/*
 * Turns page-description text, fed one line at a time, into curves in millimetres. Interpret
 * tokenises each line and keeps open strings, hex strings and procedure bodies across lines.
 * Numbers go on a bounded operand stack, and every other token runs through Execute, which then
 * clears the stack. Path operators map their points through the current matrix into subpaths of
 * straight runs and Bézier segments. Painting ends the path, adds closing lines, drops clip and
 * repeated outlines, and moves finished subpaths to the done list; callers feed ReadLine until it
 * returns false, then call Finish and TakeCurves.
 */
#include "plugins/illustrator/AiPathReader.h"

#include "geometry/shapes2d/GeBezier.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GePolyline.h"
#include "geometry/shapes2d/GeometryConst.h"
#include "geometry/shapes2d/RefinePointStr.h"
#include "plugins/illustrator/IlvaneConst.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace ilvane {

namespace {

// Character classes of the tokeniser, looked up once per character.
enum : unsigned char { kWhite = 1, kDelimiter = 2 };

// Whitespace bytes, NUL included, are both white and delimiters, and the ten structural characters
// are delimiters only. Every other byte gets 0 and so belongs to a token.
constexpr std::array<unsigned char, 256> MakeCharClasses()
{
    std::array<unsigned char, 256> classes{};
    for (const unsigned char ch : {' ', '\t', '\r', '\n', '\f', '\0'}) classes[ch] = kWhite | kDelimiter;
    for (const unsigned char ch : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) classes[ch] = kDelimiter;
    return classes;
}
// The table is built at compile time, so each class test is a single lookup.
constexpr std::array<unsigned char, 256> kCharClasses = MakeCharClasses();

bool IsWhite(char ch) { return (kCharClasses[static_cast<unsigned char>(ch)] & kWhite) != 0; }
bool IsDelimiter(char ch) { return (kCharClasses[static_cast<unsigned char>(ch)] & kDelimiter) != 0; }

bool Contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// The comparison is exact, so points that differ only by rounding count as different.
bool Same(const double* p, const double* q) { return p[0] == q[0] && p[1] == q[1]; }

constexpr int kLineType = 0x2;  // CGeLine::GetType

// Both coordinates must pass the gecon range check; otherwise Accept marks the reader damaged.
bool InRange(const double* p) { return gecon::IsCoordinateInRange(p[0]) && gecon::IsCoordinateInRange(p[1]); }

// The operators the reader understands. Painting operators end the current
// path; those that fill or close first close each subpath.
enum class Op {
    Other,
    PaintOpen,
    PaintClosed,
    Clip,
    MoveTo,
    LineTo,
    CurveTo,
    CurveFromCurrent,  // v: the first control point is the current point
    CurveToEnd,        // y: the second control point is the end point
    ClosePath,
    Rectangle,
    RMoveTo,
    RLineTo,
    RCurveTo,
    Save,
    Restore,
    Concat,
    Translate,
    Scale,
    Rotate,
};

// Matched exactly: single letters by a switch, the longer names from a table.
Op OperatorOf(std::string_view op)
{
    // Case matters here. Lowercase painters such as s, f and b close their subpaths first, while S
    // and N leave them open.
    if (op.size() == 1) {
        switch (op[0]) {
        case 'S': case 'N': return Op::PaintOpen;
        case 's': case 'f': case 'F': case 'b': case 'B': case 'n': return Op::PaintClosed;
        case 'm': return Op::MoveTo;
        case 'l': case 'L': return Op::LineTo;
        case 'c': case 'C': return Op::CurveTo;
        case 'v': case 'V': return Op::CurveFromCurrent;
        case 'y': case 'Y': return Op::CurveToEnd;
        case 'h': case 'H': return Op::ClosePath;
        case 'q': return Op::Save;
        case 'Q': return Op::Restore;
        case 'W': return Op::Clip;
        default: return Op::Other;
        }
    }
    // Names are searched in order with exact matches only. An unknown name, or a known one in
    // another case, becomes Op::Other, which does nothing but clear the stack.
    static constexpr std::pair<std::string_view, Op> kNamed[] = {
        {"stroke", Op::PaintOpen},     {"newpath", Op::PaintOpen},     {"f*", Op::PaintClosed},
        {"b*", Op::PaintClosed},       {"B*", Op::PaintClosed},        {"fill", Op::PaintClosed},
        {"eofill", Op::PaintClosed},   {"moveto", Op::MoveTo},         {"lineto", Op::LineTo},
        {"curveto", Op::CurveTo},      {"closepath", Op::ClosePath},   {"re", Op::Rectangle},
        {"rmoveto", Op::RMoveTo},      {"rlineto", Op::RLineTo},       {"rcurveto", Op::RCurveTo},
        {"gsave", Op::Save},           {"grestore", Op::Restore},      {"cm", Op::Concat},
        {"concat", Op::Concat},        {"translate", Op::Translate},   {"scale", Op::Scale},
        {"rotate", Op::Rotate},        {"W*", Op::Clip},               {"clip", Op::Clip},
        {"eoclip", Op::Clip},
    };
    for (const auto& [name, kind] : kNamed)
        if (op == name) return kind;
    return Op::Other;
}

// Operators that end the path without painting it.
bool EndsWithoutPaint(std::string_view op) { return op == "n" || op == "N" || op == "newpath"; }

// Codes of the construction steps a path is compared by.
constexpr double kNoteMove = 0.0, kNoteLine = 1.0, kNoteCurve = 2.0, kNoteClose = 3.0;

}  // namespace

namespace {

// The subtraction, converted to unsigned char, wraps for bytes below '0', so one comparison
// rejects both sides. For example, '/' gives 255 and '9' gives 9.
bool IsDigit(char ch) { return static_cast<unsigned char>(ch - '0') < 10; }

// Reads the plain decimal ("-12.375", "7", ".5") that begins at p, of at most
// 15 significant digits: the digits as an integer are exact in a double and
// so is the power of ten that scales them, so one correctly rounded division
// (or none) gives exactly the double that from_chars gives. Returns the end
// of the decimal read, or null for none or one of more digits.
const char* ScanPlainDecimal(const char* p, const char* end, double& value)
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Only a minus sign is read here; a plus sign leaves the token to ParseAiNumberGeneral.
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    const char* const first = p;
    while (p != end && *p == '0') ++p;  // leading zeros are not significant
    std::uint64_t digits = 0;
    const char* significant = p;
    for (; p != end && IsDigit(*p); ++p) digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    // count holds only the significant digits, so "0012" gives 2.
    std::ptrdiff_t count = p - significant;
    std::ptrdiff_t fraction = 0;
    // A token of zeros only, such as "00", still counts as a number.
    bool any = p != first;
    if (p != end && *p == '.') {
        const char* const point = ++p;
        // With no integer digits, zeros just after the point are not significant but still count
        // in fraction. For ".005" that gives digits 5, count 1 and fraction 3, so the value is 5 /
        // 1e3.
        if (digits == 0)
            while (p != end && *p == '0') ++p;
        significant = p;
        for (; p != end && IsDigit(*p); ++p) digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
        count += p - significant;
        fraction = p - point;
        any = any || fraction > 0;
    }
    // Longer digit strings wrapped the integer: they go to the full parse.
    if (!any || count > 15 || fraction > 15) return nullptr;
    double v = static_cast<double>(digits);
    // For "-12.375", digits is 12375 and fraction is 3, so 12375 / 1e3 gives 12.375, which is then
    // negated.
    if (fraction > 0) v /= kPowersOfTen[fraction];
    value = negative ? -v : v;
    // The end may be any character, and callers decide whether it ends the token. So "1e5" stops
    // at 'e' and goes to the full parse.
    return p;
}

}  // namespace

bool ParseAiNumber(std::string_view token, double& value)
{
    const char* const last = token.data() + token.size();
    // The fast scan counts only when it consumes the whole token.
    if (!token.empty() && ScanPlainDecimal(token.data(), last, value) == last) return true;
    return ParseAiNumberGeneral(token, value);
}

bool ParseAiNumberGeneral(std::string_view token, double& value)
{
    if (token.empty()) return false;
    const char* first = token.data();
    const char* last = first + token.size();
    const char c0 = *first;
    // A token must start like a number, which keeps out words such as inf and nan that from_chars
    // would otherwise read.
    if (!(c0 == '-' || c0 == '+' || c0 == '.' || (c0 >= '0' && c0 <= '9'))) return false;
    // from_chars takes no leading plus sign.
    if (c0 == '+') {
        ++first;
        if (first == last || *first == '-' || *first == '+') return false;
    }
    double v = 0.0;
    const auto result = std::from_chars(first, last, v, std::chars_format::general);
    // Trailing characters, a range error or a non-finite result all reject the token, and value is
    // left unchanged.
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Returns this matrix composed after m, so a point goes through m first and then through this one.
// A translate by (tx, ty) therefore gives e = a*tx + c*ty + e, the image of (tx, ty) under this
// matrix.
AiMatrix AiMatrix::PreMultiplied(const AiMatrix& m) const
{
    AiMatrix r;
    r.a = a * m.a + c * m.b;
    r.b = b * m.a + d * m.b;
    r.c = a * m.c + c * m.d;
    r.d = b * m.c + d * m.d;
    r.e = a * m.e + c * m.f + e;
    r.f = b * m.e + d * m.f + f;
    return r;
}

AiPathReader::AiPathReader() = default;

bool AiPathReader::ReadLine(std::string_view line)
{
    // Lines before the first one containing BeginLayer, %%EndPageSetup or %%EndSetup are skipped.
    // A line containing EndLayer is still interpreted at that stage, but it does not start
    // interpretation.
    if (!m_bInterpreting) {
        if (Contains(line, "BeginLayer") || Contains(line, "%%EndPageSetup") || Contains(line, "%%EndSetup"))
            m_bInterpreting = true;
        else if (!Contains(line, "EndLayer"))
            return true;
    }
    // The %%EOF line itself is not interpreted, and returning false stops the caller.
    if (Contains(line, "%%EOF")) return false;
    Interpret(line);
    // Once the reader is damaged, it asks the caller to stop.
    return !m_bDamaged;
}

void AiPathReader::Interpret(std::string_view line)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p < end) {
        // Inside a string, parentheses nest and a backslash skips the next character on the same
        // line; the string's contents never reach the stack.
        if (m_nStringDepth > 0) {
            for (; p < end && m_nStringDepth > 0; ++p) {
                if (*p == '\\') {
                    if (p + 1 < end) ++p;
                } else if (*p == '(') {
                    ++m_nStringDepth;
                } else if (*p == ')') {
                    --m_nStringDepth;
                }
            }
            continue;
        }
        if (m_bInHex) {
            // A hex string runs to the next '>', on this line or a later one; if there is none
            // here, the rest of the line belongs to it.
            const void* close = std::memchr(p, '>', static_cast<std::size_t>(end - p));
            if (close == nullptr) return;
            p = static_cast<const char*>(close) + 1;
            m_bInHex = false;
            continue;
        }
        const char ch = *p;
        if (IsWhite(ch)) {
            ++p;
            continue;
        }
        switch (ch) {
        case '%':
            return;  // comment to the end of the line
        case '(':
            // String operands are not numbers, so the stack is cleared and a later operator cannot
            // take numbers that came before the string.
            m_nStringDepth = 1;
            m_nStack = 0;
            ++p;
            continue;
        case '<':
            // "<<" starts a dictionary and is passed over, while a single '<' starts a hex string.
            if (p + 1 < end && p[1] == '<') {
                p += 2;  // dictionary
            } else {
                m_bInHex = true;
                ++p;
            }
            m_nStack = 0;
            continue;
        case '[':
            // The numbers of an array are the operands of concat.
            m_nStack = 0;
            ++p;
            continue;
        // Closing brackets outside a string need no action.
        case ')':
        case '>':
        case ']':
            ++p;
            continue;
        case '{':
            // Tokens inside braces are skipped until the matching '}', and the depth never goes
            // below zero.
            ++m_nProcDepth;
            ++p;
            continue;
        case '}':
            if (m_nProcDepth > 0) --m_nProcDepth;
            m_nStack = 0;
            ++p;
            continue;
        // A literal name is skipped whole and clears the stack, so numbers before it do not become
        // operands of the next operator.
        case '/':
            ++p;
            while (p < end && !IsDelimiter(*p)) ++p;
            m_nStack = 0;
            continue;
        default:
            break;
        }
        // The fast path applies only when the scan stops at a delimiter or at the line's end.
        // Otherwise, as with "1e5" or "-x", the whole token is collected below.
        if (m_nProcDepth == 0 && (IsDigit(ch) || ch == '-' || ch == '.')) {
            // Most tokens are plain decimals: read in the one pass that finds their end.
            double value = 0.0;
            const char* last = ScanPlainDecimal(p, end, value);
            if (last != nullptr && (last == end || IsDelimiter(*last))) {
                PushNumber(value);
                p = last;
                continue;
            }
        }
        const char* start = p;
        while (p < end && !IsDelimiter(*p)) ++p;
        // Such a token is skipped without touching the stack.
        if (m_nProcDepth > 0) continue;  // procedure bodies are definitions, not drawing
        const std::string_view token(start, static_cast<std::size_t>(p - start));
        double value = 0.0;
        // Every token that is not a number runs through Execute, known or not, and then the stack
        // is emptied.
        if (ParseAiNumber(token, value)) {
            PushNumber(value);
        } else {
            Execute(token);
            m_nStack = 0;
        }
    }
}

// When the stack is full, the oldest number is dropped. The last kStackSize numbers remain, and
// those are the ones operators take as arguments.
void AiPathReader::PushNumber(double v)
{
    if (m_nStack == kStackSize) {
        std::memmove(m_stack, m_stack + 1, sizeof(double) * (kStackSize - 1));
        --m_nStack;
    }
    m_stack[m_nStack++] = v;
}

void AiPathReader::Map(double x, double y, double* out) const
{
    // The matrix maps user space to points, and kPointToMm then converts the result to
    // millimetres.
    out[0] = (m_ctm.a * x + m_ctm.c * y + m_ctm.e) * kPointToMm;
    out[1] = (m_ctm.b * x + m_ctm.d * y + m_ctm.f) * kPointToMm;
}

// Relative moves use the linear part only, without the translation e and f.
void AiPathReader::MapDelta(double dx, double dy, double* out) const
{
    out[0] = (m_ctm.a * dx + m_ctm.c * dy) * kPointToMm;
    out[1] = (m_ctm.b * dx + m_ctm.d * dy) * kPointToMm;
}

void AiPathReader::Execute(std::string_view op)
{
    // Holds up to three mapped points: curveto's two controls and its end.
    double p[3][2];
    const Op kind = OperatorOf(op);
    switch (kind) {
    case Op::Other:
        break;
    case Op::PaintOpen:
    case Op::PaintClosed:
        // n, N and newpath end the path without painting.
        Paint(kind == Op::PaintClosed, EndsWithoutPaint(op));
        break;
    case Op::Clip:
        // Only marks the path; Paint acts on the mark when the path ends.
        m_bClip = true;
        break;
    case Op::MoveTo:
    case Op::LineTo:
        if (const double* a = Args(2)) {
            Map(a[0], a[1], p[0]);
            kind == Op::MoveTo ? MoveTo(p[0]) : LineTo(p[0]);
        }
        break;
    case Op::CurveTo:
        if (const double* a = Args(6)) {
            for (int i = 0; i < 3; ++i) Map(a[2 * i], a[2 * i + 1], p[i]);
            CurveTo(p[0], p[1], p[2]);
        }
        break;
    case Op::CurveFromCurrent:
        if (const double* a = Args(4)) {
            Map(a[0], a[1], p[1]);
            Map(a[2], a[3], p[2]);
            // v: the curve's first control is the current point.
            CurveTo(m_cur, p[1], p[2]);
        }
        break;
    case Op::CurveToEnd:
        if (const double* a = Args(4)) {
            Map(a[0], a[1], p[0]);
            Map(a[2], a[3], p[2]);
            // y: the end point also serves as the second control.
            CurveTo(p[0], p[2], p[2]);
        }
        break;
    case Op::ClosePath:
        ClosePath();
        break;
    case Op::Rectangle:
        if (const double* a = Args(4)) Rectangle(a);
        break;
    case Op::RMoveTo:
    case Op::RLineTo:
        // Relative operators need a current point, and the mapped delta is added to it in
        // millimetres.
        if (const double* a = Args(2); a != nullptr && m_bHasCurrent) {
            MapDelta(a[0], a[1], p[0]);
            p[0][0] += m_cur[0];
            p[0][1] += m_cur[1];
            kind == Op::RMoveTo ? MoveTo(p[0]) : LineTo(p[0]);
        }
        break;
    case Op::RCurveTo:
        if (const double* a = Args(6); a != nullptr && m_bHasCurrent) {
            for (int i = 0; i < 3; ++i) {
                MapDelta(a[2 * i], a[2 * i + 1], p[i]);
                p[i][0] += m_cur[0];
                p[i][1] += m_cur[1];
            }
            CurveTo(p[0], p[1], p[2]);
        }
        break;
    case Op::Save:
        // Only the matrix is saved. Saves beyond kMaxSavedStates are counted instead, and matching
        // restores use up that count first, so the stack stays paired with the file's saves.
        if (m_saved.size() < kMaxSavedStates)
            m_saved.push_back(m_ctm);
        else
            ++m_nLostSaves;
        break;
    case Op::Restore:
        if (m_nLostSaves > 0) {
            --m_nLostSaves;
        } else if (!m_saved.empty()) {
            m_ctm = m_saved.back();
            m_saved.pop_back();
        }
        break;
    case Op::Concat:
        // The six operands form the matrix applied before the current one.
        if (const double* a = Args(6)) m_ctm = m_ctm.PreMultiplied({a[0], a[1], a[2], a[3], a[4], a[5]});
        break;
    case Op::Translate:
        if (const double* a = Args(2)) m_ctm = m_ctm.PreMultiplied({1.0, 0.0, 0.0, 1.0, a[0], a[1]});
        break;
    case Op::Scale:
        if (const double* a = Args(2)) m_ctm = m_ctm.PreMultiplied({a[0], 0.0, 0.0, a[1], 0.0, 0.0});
        break;
    case Op::Rotate:
        if (const double* a = Args(1)) {
            // Converts degrees to radians; a positive angle rotates from the x axis toward the y
            // axis.
            const double r = a[0] * std::numbers::pi / 180.0;
            const double cs = std::cos(r), sn = std::sin(r);
            m_ctm = m_ctm.PreMultiplied({cs, sn, -sn, cs, 0.0, 0.0});
        }
        break;
    }
}

bool AiPathReader::Accept(const double* p)
{
    // The damaged flag is sticky. After one point is out of range, every later point is refused as
    // well, and ReadLine stops.
    if (!InRange(p)) m_bDamaged = true;
    return !m_bDamaged;
}

void AiPathReader::MoveTo(const double* p)
{
    if (!Accept(p)) return;
    // A subpath that got no segment is taken over by the new start.
    if (m_nPath == 0 || m_path[m_nPath - 1].HasSegment()) {
        PushSubpath(p);
    } else {
        Subpath& sub = m_path[m_nPath - 1];
        sub.start[0] = p[0];
        sub.start[1] = p[1];
    }
    m_cur[0] = p[0];
    m_cur[1] = p[1];
    m_bHasCurrent = true;
    // A moveto has opened a subpath, so the segments that follow need no new one.
    m_bNeedSubpath = false;
    Note(kNoteMove, p, 1);
}

void AiPathReader::Note(double code, const double* p, int points)
{
    // Each note is its code followed by 2 * points coordinates, and PaintedOutline reads them back
    // in this layout.
    m_construction.push_back(code);
    for (int i = 0; i < 2 * points; ++i) m_construction.push_back(p[i]);
}

AiPathReader::Subpath& AiPathReader::PushSubpath(const double* p)
{
    // Slots beyond m_nPath are reused, and the vector grows only when every slot is live. Each
    // reused slot gets a new composite curve and an empty run.
    if (m_nPath == m_path.size()) m_path.emplace_back();
    Subpath& sub = m_path[m_nPath++];
    sub.curve = std::make_unique<CGeCombCurve>();
    sub.start[0] = p[0];
    sub.start[1] = p[1];
    sub.run.SetSize(0);
    return sub;
}

AiPathReader::Subpath& AiPathReader::OpenSubpath()
{
    // After a closepath, or at the start of a path, the next segment opens a subpath at the
    // current point.
    if (m_bNeedSubpath || m_nPath == 0) {
        m_bNeedSubpath = false;
        return PushSubpath(m_cur);
    }
    return m_path[m_nPath - 1];
}

void AiPathReader::LineTo(const double* p)
{
    // A lineto adds nothing when there is no current point, when the point is out of range, or
    // when it goes to the current point.
    if (!m_bHasCurrent || !Accept(p) || Same(p, m_cur)) return;
    Subpath& sub = OpenSubpath();
    // The current point is added once, as the run's first point.
    if (sub.run.IsEmpty()) sub.run.Add(tagPoint2d{m_cur[0], m_cur[1]});
    sub.run.Add(tagPoint2d{p[0], p[1]});
    m_cur[0] = p[0];
    m_cur[1] = p[1];
    Note(kNoteLine, p, 1);
}

void AiPathReader::CurveTo(const double* c1, const double* c2, const double* end)
{
    if (!m_bHasCurrent || !Accept(c1) || !Accept(c2) || !Accept(end)) return;
    // A curve that does not leave the current point adds nothing, as a lineto.
    if (Same(c1, m_cur) && Same(c2, m_cur) && Same(end, m_cur)) return;
    double pts[4][2] = {{m_cur[0], m_cur[1]}, {c1[0], c1[1]}, {c2[0], c2[1]}, {end[0], end[1]}};
    auto bezier = std::make_unique<CGeBezier>();
    // When the Bézier cannot be made, nothing changes, not even the current point.
    if (!bezier->CreateEx(4, pts)) return;
    Subpath& sub = OpenSubpath();
    // The straight run before the curve is flushed first, so segments stay in drawing order.
    AddRun(sub, false);
    sub.curve->AddTail(bezier.release(), 0);
    m_cur[0] = end[0];
    m_cur[1] = end[1];
    const double points[6] = {c1[0], c1[1], c2[0], c2[1], end[0], end[1]};
    Note(kNoteCurve, points, 3);
}

void AiPathReader::ClosePath()
{
    // Without a current point a closepath adds nothing, not even a note.
    if (!m_bHasCurrent) return;
    if (!m_bNeedSubpath && m_nPath > 0) {
        Subpath& sub = m_path[m_nPath - 1];
        AddClosingLine(sub, m_cur);
        // The current point returns to the subpath's start.
        m_cur[0] = sub.start[0];
        m_cur[1] = sub.start[1];
    }
    // Segments after a closepath start a new subpath at its start point.
    m_bNeedSubpath = true;
    Note(kNoteClose);
}

void AiPathReader::AddRun(Subpath& sub, bool finishing)
{
    const INT_PTR n = sub.run.GetSize();
    if (n == 0) return;
    // When finishing, a run of exactly two points that is the subpath's only content becomes a
    // CGeLine. Every other run is thinned by RefinePointStr with kLeanTol and gecon::kThinAngle170
    // and becomes a polyline.
    if (finishing && n == 2 && sub.curve->IsEmpty()) {
        const tagPoint2d* pts = sub.run.GetData();
        const double a[2] = {pts[0].x, pts[0].y}, b[2] = {pts[1].x, pts[1].y};
        sub.curve->AddTail(new CGeLine(a, b), 0);
    } else {
        RefinePointStr(kLeanTol, gecon::kThinAngle170, sub.run);
        auto* poly = new CGePolyline;
        poly->Create(&sub.run);
        sub.curve->AddTail(poly, 0);
    }
    // The run is emptied for the next straight stretch.
    sub.run.SetSize(0);
}

void AiPathReader::AddClosingLine(Subpath& sub, const double* end)
{
    // No closing line is added to a subpath without segments or to one already ending at its
    // start.
    if (!sub.HasSegment() || Same(end, sub.start)) return;
    // Closing a lone straight segment would only retrace it.
    if (sub.curve->IsEmpty() && sub.run.GetSize() == 2) return;
    // The closing segment joins the straight run that ends the subpath.
    if (sub.run.IsEmpty()) sub.run.Add(tagPoint2d{end[0], end[1]});
    sub.run.Add(tagPoint2d{sub.start[0], sub.start[1]});
}

void AiPathReader::Rectangle(const double* a)
{
    // A rectangle becomes a moveto, three linetos and a closepath; a negative width or height only
    // reverses the order of the corners.
    const double x = a[0], y = a[1], w = a[2], h = a[3];
    const double corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    double p[2];
    Map(corners[0][0], corners[0][1], p);
    MoveTo(p);
    // Once the reader is damaged, the remaining corners would be refused anyway.
    if (m_bDamaged) return;
    for (int i = 1; i < 4; ++i) {
        Map(corners[i][0], corners[i][1], p);
        LineTo(p);
    }
    ClosePath();
}

void AiPathReader::Paint(bool close, bool noPaint)
{
    // A clip region's outline is no drawing, and a second painting of an
    // outline adds no geometry.
    std::vector<double> outline = PaintedOutline(close);
    if ((m_bClip && noPaint) || (!outline.empty() && m_painted.count(outline) != 0)) {
        DiscardPath();
        return;
    }
    // Only painted outlines are remembered, so an n, N or newpath of an outline does not block a
    // later paint of it.
    if (!outline.empty() && !noPaint) m_painted.insert(std::move(outline));
    // Closing paints add a line back to each subpath's start from its last point, taken from the
    // straight run or, when that is empty, from the composite curve.
    if (close) {
        for (std::size_t i = 0; i < m_nPath; ++i) {
            Subpath& sub = m_path[i];
            if (!sub.HasSegment()) continue;
            double end[2];
            if (sub.run.IsEmpty()) {
                sub.curve->GetEndPoint(end);
            } else {
                const tagPoint2d& last = sub.run[sub.run.GetSize() - 1];
                end[0] = last.x;
                end[1] = last.y;
            }
            AddClosingLine(sub, end);
        }
    }
    EndPath();
}

std::vector<double> AiPathReader::PaintedOutline(bool close) const
{
    // A closepath, and the closing a filling or closing paint adds, are the
    // straight segment back to the subpath's start (none where the subpath
    // ends there); segments after a closepath begin at the start again.
    std::vector<double> outline;
    outline.reserve(m_construction.size() + 8);
    const auto add = [&outline](double code, const double* p, int points) {
        outline.push_back(code);
        outline.insert(outline.end(), p, p + 2 * points);
    };
    double start[2] = {0.0, 0.0}, cur[2] = {0.0, 0.0};
    bool open = false;       // the subpath has segments and is not closed
    bool restart = false;    // a closepath came: the next segment starts at start
    const auto closeSubpath = [&] {
        if (open && !Same(cur, start)) add(kNoteLine, start, 1);
        open = false;
        cur[0] = start[0], cur[1] = start[1];
    };
    // For example, the notes m(0,0) l(10,0) l(10,10) with close give m 0 0, l 10 0, l 10 10, l 0
    // 0, and the same notes followed by h give the same outline. So filling a path compares equal
    // to closing it and then filling it.
    for (std::size_t i = 0; i < m_construction.size();) {
        const double code = m_construction[i++];
        if (code == kNoteClose) {
            closeSubpath();
            restart = true;
            continue;
        }
        const int points = code == kNoteCurve ? 3 : 1;
        const double* p = m_construction.data() + i;
        i += static_cast<std::size_t>(2 * points);
        if (code == kNoteMove) {
            // With a closing paint, each moveto first closes the subpath before it.
            if (close) closeSubpath();
            start[0] = cur[0] = p[0], start[1] = cur[1] = p[1];
            add(kNoteMove, p, 1);
            open = restart = false;
            continue;
        }
        // A segment after a closepath gets an explicit move to the start, so the outline records
        // where the segment begins.
        if (restart) add(kNoteMove, start, 1);
        restart = false;
        add(code, p, points);
        cur[0] = p[2 * points - 2], cur[1] = p[2 * points - 1];
        open = true;
    }
    if (close) closeSubpath();
    return outline;
}

void AiPathReader::EndPath()
{
    // Every live subpath is finished, and m_path keeps its slots for reuse.
    for (std::size_t i = 0; i < m_nPath; ++i) FinishSubpath(m_path[i]);
    m_nPath = 0;
    m_bHasCurrent = false;
    m_bNeedSubpath = true;
    m_construction.clear();
    // The clip flag covers one path only.
    m_bClip = false;
}

void AiPathReader::DiscardPath()
{
    for (std::size_t i = 0; i < m_nPath; ++i) {
        // Discarded curves are deleted, and none of them reaches the done list.
        m_path[i].curve.reset();
        m_path[i].run.SetSize(0);
    }
    m_nPath = 0;
    m_bHasCurrent = false;
    m_bNeedSubpath = true;
    m_construction.clear();
    m_bClip = false;
}

void AiPathReader::FinishSubpath(Subpath& sub)
{
    AddRun(sub, true);
    std::unique_ptr<CGeCombCurve> curve = std::move(sub.curve);
    // The curve is moved out first, so the slot's curve stays null until PushSubpath makes a new
    // one; an empty curve is dropped.
    if (curve->IsEmpty()) return;
    // A lone straight segment stays the line it is; every other subpath gets
    // its box as thinning leaves it.
    const bool loneLine = curve->GetSegmentCount() == 1 && curve->GetSubCurve(1)->GetType() == kLineType;
    if (!loneLine) curve->CalcBox2d();
    // The closed flag is set when the curve closes within kClosedTol.
    curve->SetClosedFlag(curve->IsClosed(kClosedTol));
    m_done.push_back(std::move(curve));
}

// Ends the last path without closing lines and without the repeated-outline check.
void AiPathReader::Finish() { EndPath(); }

// Moves the finished curves out, so it is called after Finish.
std::vector<std::unique_ptr<CGeCombCurve>> AiPathReader::TakeCurves() { return std::move(m_done); }

}  // namespace ilvane
