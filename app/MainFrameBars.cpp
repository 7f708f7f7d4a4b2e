// The main frame's tool-bar side: command buttons, the UI modes, bar toggles,
// the snap and unit switches and the menus of the bar areas.
#include "app/MainFrame.h"

#include "app/KorvelIds.h"
#include "app/ToolBarSetDlg.h"
#include "app/ViewCommandTable.h"
#include "framework/extendra/PlugInApp.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/QVGlobal.h"
#include "framework/panora/DesignCentral.h"
#include "framework/relayon/Relayon.h"
#include "framework/widgra/ui/UIToolBarMgr.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyle>

#include <cmath>
#include <optional>
#include <tuple>

namespace {

// Mask bits of the snap commands.
constexpr std::pair<UINT, int> kSnapBits[] = {{33016, 0x1},   {33017, 0x2},   {33018, 0x4},   {33019, 0x10},
                                              {33020, 0x8},   {33021, 0x20},  {33022, 0x40},  {33023, 0x80},
                                              {33024, 0x100}, {33025, 0x400}, {33027, 0x800}};
// All eleven bits; 0x200 and the bits above 0x800 belong to no button.
constexpr int kAllSnapBits = 0xDFF;
// Popups of the bar-area menu.
constexpr int kPopupClassicBars = 6;
// Index of the ruler-unit popup in the bar-menu resource; ShowRulerMenu checks the current unit's
// item in it.
constexpr int kPopupRulerUnits = 7;
// Index of the popup shown in tab mode; ShowToolBarMenu appends the view tab bar's toggle to it.
constexpr int kPopupTabSet = 8;

// Linear search of kSnapBits. It returns 0 for a command missing from the table, which callers
// treat as having no snap bit.
int SnapBitOf(UINT id)
{
    for (const auto& [command, bit] : kSnapBits)
        if (command == id) return bit;
    return 0;
}

// A menu text without its mnemonic marks and accelerator.
QString PlainMenuText(const CString& text)
{
    // Drops everything from the first tab on, then every ampersand not followed by another
    // ampersand. For example, "&Save\tCtrl+S" becomes "Save", and a doubled "&&" keeps one
    // ampersand because only its second mark matches.
    QString plain = QString::fromWCharArray(text.GetString());
    plain = plain.section(QLatin1Char('\t'), 0, 0);
    plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return plain;
}

// Depth-first search through the submenus, where the first item with the ID wins. An entry holding
// a submenu is only searched, never matched itself.
std::optional<CString> FindMenuText(const CMenu& menu, UINT id)
{
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        if (CMenu* sub = menu.GetSubMenu(i)) {
            if (std::optional<CString> text = FindMenuText(*sub, id)) return text;
        } else if (menu.GetMenuItemID(i) == id) {
            CString text;
            menu.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            return text;
        }
    }
    return std::nullopt;
}

// Names of the bar commands that the main menu does not carry.
const wchar_t* ExtraCommandName(UINT id)
{
    // Fixed English names that CommandName uses only after the main-menu search fails.
    switch (id) {
        case 32870: return L"Move Nodes";
        case 32871: return L"Add Node";
        case 32872: return L"Delete Node";
        case 32873: return L"Break at Node";
        case 32916: return L"Join Nodes";
        case 32878: return L"To Line";
        case 32879: return L"To Curve";
        case 32934: return L"Smooth Node";
        case 32936: return L"Cusp Node";
        case 32937: return L"Symmetric Node";
        case 32938: return L"Close Curve";
        case 32939: return L"Reverse Direction";
        case 33062: return L"Align Nodes";
        case 32975: return L"Start Node";
        case 32990: return L"Fillet Node";
        case 32988: return L"Draw Tool Bar";
        case 32987: return L"Edit Tool Bar";
        case 32989: return L"Transform Tool Bar";
        case 32986: return L"Align Tool Bar";
        case 32784: return L"Text";
        case 32793: return L"Text on Path";
        case 32914: return L"Text to Curves";
        case 32852: return L"Copy Objects";
        case 32834: return L"Group";
        case 32897: return L"Combine";
        case 32917: return L"Break Apart";
        case 32801: return L"Mirror";
        default: break;
    }
    // The alignment commands form one consecutive range. For example, 32822 gives index 2, "Align
    // Top".
    if (id >= 32820 && id <= 32831) {
        static const wchar_t* const kAlign[] = {L"Align Left", L"Align Right", L"Align Top", L"Align Bottom",
                                                L"Centre Horizontally", L"Centre Vertically", L"Centre on Page",
                                                L"Same Width", L"Same Height", L"Same Size",
                                                L"Space Horizontally", L"Space Vertically"};
        return kAlign[id - 32820];
    }
    // Null means there is no fixed name, and CommandName then builds a numbered one.
    return nullptr;
}

// The name comes from the main menu first, then the fixed table, then "Command <id>". If the menu
// fails to load, the first step is skipped.
CString CommandName(UINT id)
{
    CMenu menu;
    if (menu.LoadMenu(korvel::IDR_MAINFRAME)) {
        if (std::optional<CString> text = FindMenuText(menu, id)) {
            return CString(PlainMenuText(*text).toStdWString().c_str());
        }
    }
    if (const wchar_t* name = ExtraCommandName(id)) return CString(name);
    CString name;
    name.Format(L"Command %u", id);
    return name;
}

// Commands that take a stock icon from the application's Qt style instead of a drawn picture;
// every other id yields nullopt.
std::optional<QStyle::StandardPixmap> StandardIconOf(UINT id)
{
    switch (id) {
        case ID_FILE_NEW: return QStyle::SP_FileIcon;
        case ID_FILE_OPEN: return QStyle::SP_DialogOpenButton;
        case ID_FILE_SAVE: return QStyle::SP_DialogSaveButton;
        case korvel::ID_FILE_IMPORT: return QStyle::SP_FileDialogNewFolder;
        case 32818: return QStyle::SP_TrashIcon;
        case korvel::ID_VIEW_DCENTER: return QStyle::SP_FileDialogDetailedView;
        default: return std::nullopt;
    }
}

// The pictures of the twelve alignment commands (in their order: left, right,
// top, bottom, centre horizontally and vertically, centre on the page, same
// width, height and size, space horizontally and vertically): two or three
// bars and the line or page they are aligned to.
void DrawAlignPicture(QPainter& p, int kind, const QColor& ink)
{
    const QColor bar(90, 130, 200);
    // Fills the rectangles with no outline between save and restore, so the caller's 2-pixel ink
    // pen still applies to the guide lines.
    const auto bars = [&p, &bar](std::initializer_list<QRectF> rects) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        for (const QRectF& r : rects) p.drawRect(r);
        p.restore();
    };
    p.setPen(QPen(ink, 2));
    // Coordinates are on DrawnIcon's 32-pixel canvas. Kind 11 and any larger value fall through to
    // the default picture.
    switch (kind) {
        case 0: p.drawLine(4, 3, 4, 29); bars({QRectF(6, 7, 20, 6), QRectF(6, 19, 12, 6)}); break;
        case 1: p.drawLine(28, 3, 28, 29); bars({QRectF(6, 7, 20, 6), QRectF(14, 19, 12, 6)}); break;
        case 2: p.drawLine(3, 4, 29, 4); bars({QRectF(7, 6, 6, 20), QRectF(19, 6, 6, 12)}); break;
        case 3: p.drawLine(3, 28, 29, 28); bars({QRectF(7, 6, 6, 20), QRectF(19, 14, 6, 12)}); break;
        case 4: p.drawLine(16, 3, 16, 29); bars({QRectF(6, 7, 20, 6), QRectF(10, 19, 12, 6)}); break;
        case 5: p.drawLine(3, 16, 29, 16); bars({QRectF(7, 6, 6, 20), QRectF(19, 10, 6, 12)}); break;
        case 6: p.drawRect(3, 3, 26, 26); bars({QRectF(11, 11, 10, 10)}); break;
        case 7: bars({QRectF(6, 6, 20, 6), QRectF(6, 20, 20, 6)}); break;
        case 8: bars({QRectF(6, 6, 6, 20), QRectF(20, 6, 6, 20)}); break;
        case 9: bars({QRectF(5, 5, 9, 9), QRectF(18, 18, 9, 9)}); break;
        case 10: bars({QRectF(3, 8, 6, 16), QRectF(13, 8, 6, 16), QRectF(23, 8, 6, 16)}); break;
        default: bars({QRectF(8, 3, 16, 6), QRectF(8, 13, 16, 6), QRectF(8, 23, 16, 6)}); break;
    }
}

// The node operations: a curve through square nodes, with the operation's
// number beside it.
void DrawNodePicture(QPainter& p, int code, const QColor& ink)
{
    // The curve uses the caller's thick pen; the square nodes are drawn after it, white-filled,
    // with a thinner pen on top of its ends.
    QPainterPath path(QPointF(4, 26));
    path.cubicTo(8, 8, 18, 8, 22, 20);
    p.drawPath(path);
    p.setBrush(Qt::white);
    p.setPen(QPen(ink, 1.5));
    p.drawRect(QRectF(1, 23, 6, 6));
    p.drawRect(QRectF(19, 17, 6, 6));
    if (code < 0) return;  // node editing itself: no operation's number
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    // The number is right-aligned in a box in the top-right corner, clear of the curve's right
    // node.
    p.drawText(QRect(14, 0, 18, 14), Qt::AlignRight | Qt::AlignTop, QString::number(code));
}

// A capital A of strokes, its feet at y = bottom, centred on x = middle.
void DrawLetterA(QPainter& p, double middle, double bottom, double height)
{
    // half is the half-spread of the feet, and the crossbar sits 35% of the height above the feet
    // with 60% of that spread. For example, height 22 and bottom 27 put the apex at 5, the feet
    // 7.04 either side of middle, and the crossbar at 19.3.
    const double top = bottom - height, half = 0.32 * height;
    p.drawPolyline(QPolygonF({QPointF(middle - half, bottom), QPointF(middle, top), QPointF(middle + half, bottom)}));
    p.drawLine(QPointF(middle - 0.6 * half, bottom - height * 0.35), QPointF(middle + 0.6 * half, bottom - height * 0.35));
}

// The text commands: a letter and the insertion bar (text input), the
// letter's outline with square nodes (text to shapes), small letters along
// an arc (text onto a curve).
void DrawTextPicture(QPainter& p, UINT id, const QColor& ink)
{
    // Any id other than the two special cases draws the text-input picture, which DrawToolPicture
    // also uses for the main text command.
    switch (id) {
        case korvel::ID_TEXT_TO_SHAPES: {
            const QPolygonF outline({QPointF(3, 28), QPointF(12, 4), QPointF(20, 4), QPointF(29, 28),
                                     QPointF(23, 28), QPointF(16, 10), QPointF(9, 28)});
            p.setPen(QPen(ink, 1.5));
            p.drawPolygon(outline);
            // Nodes at the outer corners only: more crowd the small picture.
            p.setBrush(Qt::white);
            // The first four polygon points are both feet and the two top corners.
            for (int i = 0; i < 4; ++i) p.drawRect(QRectF(outline[i].x() - 2, outline[i].y() - 2, 4, 4));
            break;
        }
        case korvel::ID_TEXT_ONTO_CURVE: {
            // The curve, and three letters standing on it, turned with its tangent.
            p.drawArc(QRectF(3, 17, 26, 26), 15 * 16, 150 * 16);
            p.setPen(QPen(ink, 1.6));
            // Each letter sits at radius 15 from the same centre, 2 pixels outside the arc, with
            // the sine subtracted because screen y grows downward. Rotating by 90° minus the angle
            // points each letter away from the centre, so the letter at 90° stays upright.
            for (const double degrees : {135.0, 90.0, 45.0}) {
                const double a = degrees * M_PI / 180.0;
                p.save();
                p.translate(16 + 15 * std::cos(a), 30 - 15 * std::sin(a));
                p.rotate(90.0 - degrees);
                DrawLetterA(p, 0, 0, 9);
                p.restore();
            }
            break;
        }
        default:
            // Text input: the letter, then the insertion bar.
            DrawLetterA(p, 10, 27, 22);
            p.setPen(QPen(ink, 2));
            p.drawLine(24, 5, 24, 27);
            p.drawLine(21, 5, 27, 5);
            p.drawLine(21, 27, 27, 27);
            break;
    }
}

// The drawing commands' shapes: point, line, rectangle, circle, ellipse, arc, polygon,
// star, curve and polyline. False for other commands.
bool DrawShapePicture(QPainter& p, UINT id, const QColor& ink)
{
    // Every shape uses the caller's 2.5-pixel ink pen; only the point is also filled.
    switch (id) {
        case 32776: p.setBrush(ink); p.drawEllipse(QPointF(16, 16), 4, 4); break;
        case 32774: p.drawLine(5, 27, 27, 5); break;
        case 32777: p.drawRect(5, 8, 22, 16); break;
        case 32775: p.drawEllipse(QPointF(16, 16), 11, 11); break;
        case 32778: p.drawEllipse(QPointF(16, 16), 13, 8); break;
        case 32786:
        // Both ids share the upper half of a circle, from 0° to 180°.
        case 32787: p.drawArc(QRectF(5, 5, 22, 22), 0, 180 * 16); break;
        case 32782:
        case 32783: {
            // Points step round a radius-12 circle from the top (−90°). 32782 gives a six-corner
            // polygon. 32783 takes ten points with the odd ones pulled in to radius 5, making a
            // five-pointed star.
            const int points = id == 32782 ? 6 : 10;
            QPolygonF poly;
            for (int i = 0; i < points; ++i) {
                const double r = id == 32783 && i % 2 == 1 ? 5.0 : 12.0;
                const double a = -M_PI / 2 + 2 * M_PI * i / points;
                poly << QPointF(16 + r * std::cos(a), 16 + r * std::sin(a));
            }
            p.drawPolygon(poly);
            break;
        }
        case 32779: {
            QPainterPath path(QPointF(4, 26));
            path.cubicTo(8, 2, 24, 30, 28, 6);
            p.drawPath(path);
            break;
        }
        case 32903: p.drawPolyline(QPolygonF({QPointF(4, 26), QPointF(12, 8), QPointF(20, 22), QPointF(28, 6)})); break;
        default: return false;
    }
    return true;
}

// The view commands' pictures (the zoom commands a magnifying glass). False for other
// commands.
bool DrawViewPicture(QPainter& p, UINT id)
{
    // Uses the pen DrawnIcon set and never changes it, which is why it takes no ink.
    switch (id) {
        case korvel::ID_VIEW_ALL:
            // The drawing's box with arrows out to the corners: fit to everything.
            p.drawRect(10, 10, 12, 12);
            // Each arrow starts 45% of the way from the centre (16, 16) to its corner. For
            // example, corner (4, 4) starts at (10.6, 10.6), just inside the box's corner.
            for (const QPointF& c : {QPointF(4, 4), QPointF(28, 4), QPointF(4, 28), QPointF(28, 28)})
                p.drawLine(QPointF(16 + (c.x() - 16) * 0.45, 16 + (c.y() - 16) * 0.45), c);
            break;
        case korvel::ID_VIEW_PAGE:
            // A sheet with a folded corner.
            p.drawPolygon(QPolygonF({QPointF(7, 3), QPointF(20, 3), QPointF(25, 8), QPointF(25, 29), QPointF(7, 29)}));
            p.drawPolyline(QPolygonF({QPointF(20, 3), QPointF(20, 8), QPointF(25, 8)}));
            break;
        case korvel::ID_VIEW_PAN:
            // Arrows in the four directions.
            p.drawLine(16, 3, 16, 29);
            p.drawLine(3, 16, 29, 16);
            for (const auto& [tip, a, b] : {std::tuple{QPointF(16, 3), QPointF(12, 7), QPointF(20, 7)},
                                            std::tuple{QPointF(16, 29), QPointF(12, 25), QPointF(20, 25)},
                                            std::tuple{QPointF(3, 16), QPointF(7, 12), QPointF(7, 20)},
                                            std::tuple{QPointF(29, 16), QPointF(25, 12), QPointF(25, 20)}})
                p.drawPolyline(QPolygonF({a, tip, b}));
            break;
        case korvel::ID_VIEW_ROTATE_3D:
            // A turning arrow.
            p.drawArc(QRectF(5, 5, 22, 22), 30 * 16, 300 * 16);
            p.drawPolyline(QPolygonF({QPointF(21, 4), QPointF(26, 10), QPointF(19, 12)}));
            break;
        case korvel::ID_VIEW_3D:
            // A wire cube.
            p.drawRect(5, 11, 15, 15);
            p.drawPolyline(QPolygonF({QPointF(5, 11), QPointF(12, 5), QPointF(27, 5), QPointF(20, 11)}));
            p.drawPolyline(QPolygonF({QPointF(27, 5), QPointF(27, 20), QPointF(20, 26)}));
            break;
        case 32808:
        case 32809:
        case 32806:
        case 32807:
            // The four zoom ids share the glass. 32806 gets no sign, 32808 gets both bars (a
            // plus), and 32807 and 32809 get only the horizontal bar.
            p.drawEllipse(QPointF(13, 13), 8, 8);
            p.drawLine(19, 19, 28, 28);
            if (id != 32806) p.drawLine(9, 13, 17, 13);
            if (id == 32808) p.drawLine(13, 9, 13, 17);
            break;
        default: return false;
    }
    return true;
}

// The modify and transform commands' pictures. False for other commands.
bool DrawModifyPicture(QPainter& p, UINT id, const QColor& ink)
{
    // Dashed and dotted pens are set only after the solid part is drawn, so that part keeps the
    // caller's pen.
    switch (id) {
        case korvel::ID_MODIFY_OFFSET:
            // A curve and its offset.
            p.drawArc(QRectF(4, 10, 24, 24), 20 * 16, 140 * 16);
            p.setPen(QPen(ink, 2, Qt::DashLine));
            p.drawArc(QRectF(4, 4, 24, 24), 20 * 16, 140 * 16);
            break;
        case korvel::ID_MODIFY_TRIM:
            // A line cut back at the line that crosses it.
            p.drawLine(6, 4, 26, 28);
            p.drawLine(4, 22, 16, 12);
            p.setPen(QPen(ink, 2, Qt::DotLine));
            p.drawLine(16, 12, 28, 2);
            break;
        case korvel::ID_SPLIT_1:
            // A line split in two.
            p.drawLine(3, 24, 13, 14);
            p.drawLine(19, 10, 29, 2);
            p.drawLine(12, 6, 20, 18);
            break;
        case korvel::ID_BOOLEAN_1:
            // Two overlapping shapes.
            p.drawEllipse(QPointF(12, 16), 8, 8);
            p.drawEllipse(QPointF(20, 16), 8, 8);
            break;
        case korvel::ID_MODIFY_MOVE:
            // A shape and the arrow it moves along.
            p.drawRect(4, 16, 10, 10);
            p.drawLine(12, 18, 27, 5);
            p.drawPolyline(QPolygonF({QPointF(19, 5), QPointF(27, 5), QPointF(27, 13)}));
            break;
        case korvel::ID_MODIFY_ROTATE:
            // A turn about a point.
            p.setBrush(ink);
            p.drawEllipse(QPointF(16, 16), 2, 2);
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(5, 5, 22, 22), 90 * 16, 270 * 16);
            p.drawPolyline(QPolygonF({QPointF(12, 2), QPointF(16, 5), QPointF(12, 9)}));
            break;
        case korvel::ID_MIRROR_KIND_3:
            // A shape and its mirror image about a dashed axis.
            p.drawPolygon(QPolygonF({QPointF(13, 6), QPointF(13, 26), QPointF(3, 26)}));
            p.drawPolygon(QPolygonF({QPointF(19, 6), QPointF(19, 26), QPointF(29, 26)}));
            p.setPen(QPen(ink, 1.5, Qt::DashLine));
            p.drawLine(16, 2, 16, 30);
            break;
        case korvel::ID_MODIFY_SCALE:
            // A shape scaled up.
            p.drawRect(4, 16, 10, 10);
            p.setPen(QPen(ink, 1.5, Qt::DashLine));
            p.drawRect(4, 4, 24, 22);
            break;
        default: return false;
    }
    return true;
}

// The text, selection and node commands' pictures. False for other commands.
bool DrawToolPicture(QPainter& p, UINT id, const QColor& ink)
{
    switch (id) {
        case korvel::ID_TEXT_INPUT:
        case korvel::ID_MAIN_TEXT:
        case korvel::ID_TEXT_TO_SHAPES:
        // The main text command is drawn with the text-input picture.
        case korvel::ID_TEXT_ONTO_CURVE: DrawTextPicture(p, id == korvel::ID_MAIN_TEXT ? korvel::ID_TEXT_INPUT : id, ink); break;
        case korvel::ID_MAIN_SELECT:
            // The selection arrow.
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygonF({QPointF(8, 3), QPointF(8, 25), QPointF(13, 20), QPointF(17, 29), QPointF(21, 27),
                                     QPointF(17, 18), QPointF(24, 18)}));
            break;
        case korvel::ID_MAIN_NODE: DrawNodePicture(p, -1, ink); break;
        default: return false;
    }
    return true;
}

// A tile with the command name's first two initials.
void DrawInitialsTile(QPainter& p, const QString& name, const QColor& ink)
{
    // The background tile has no outline; the pen comes back in ink only for the letters.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 230, 245));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    QString initials;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (initials.size() < 2 && word.at(0).isLetterOrNumber()) initials += word.at(0).toUpper();
    QFont font;
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, initials);
}

// The program's own 16-pixel pictures: a drawn shape for the drawing, view and
// alignment commands, otherwise the command name's initials on a tile.
QIcon DrawnIcon(UINT id, const QString& name)
{
    // The switches of the tool-bar panes show a command of their pane.
    switch (id) {
        // Pane switches recurse once with an id this function draws, so they show that command's
        // picture; the name passes through for the tile fallback.
        case korvel::ID_PANE_DRAWBAR: return DrawnIcon(32779, name);
        case korvel::ID_PANE_EDITBAR: return DrawnIcon(korvel::ID_MODIFY_OFFSET, name);
        case korvel::ID_PANE_TRANSFORMBAR: return DrawnIcon(korvel::ID_MODIFY_MOVE, name);
        case korvel::ID_PANE_ALIGNBAR: return DrawnIcon(korvel::ID_ALIGN_1, name);
        default: break;
    }
    // Drawn at 32×32 with antialiasing on a transparent background; every picture's coordinates
    // assume this size.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(30, 60, 120);
    p.setPen(QPen(ink, 2.5));
    // The four drawers are tried in order, each returning false for an id it does not know, so the
    // first match wins. Only when all decline are the alignment range, the node operations and
    // finally the initials tile tried.
    if (!DrawShapePicture(p, id, ink) && !DrawViewPicture(p, id) && !DrawModifyPicture(p, id, ink) &&
        !DrawToolPicture(p, id, ink)) {
        // The alignment id's offset from the first alignment command selects the picture, and a
        // negative node code means the id is no node operation.
        if (id >= korvel::ID_ALIGN_1 && id <= korvel::ID_ALIGN_12)
            DrawAlignPicture(p, static_cast<int>(id - korvel::ID_ALIGN_1), ink);
        else if (const int code = korvel::NodeEditCodeOf(id); code >= 0)
            DrawNodePicture(p, code, ink);
        else
            DrawInitialsTile(p, name, ink);
    }
    // The painter must finish before the image becomes a pixmap.
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

// Cached per id in m_toolActions, so every bar asking for a command gets the same action. A failed
// creation is not cached and is tried again on the next call. The tooltip is the command's name,
// and the icon is the style's stock icon when one exists, otherwise a drawn picture.
QAction* CMainFrame::GetToolAction(UINT id)
{
    if (const auto found = m_toolActions.find(id); found != m_toolActions.end()) return found->second;
    const CString name = CommandName(id);
    QAction* action = CreateCommandAction(id, name);
    if (action == nullptr) return nullptr;
    const QString text = QString::fromWCharArray(name.GetString());
    action->setToolTip(text);
    if (std::optional<QStyle::StandardPixmap> standard = StandardIconOf(id))
        action->setIcon(QApplication::style()->standardIcon(*standard));
    else
        action->setIcon(DrawnIcon(id, text));
    m_toolActions.emplace(id, action);
    return action;
}

void CMainFrame::OnSnap(UINT id)
{
    CQVGlobal* global = gGetQVGlobal();
    // The none command never changes anything, and nothing happens without the global settings.
    if (global == nullptr || id == korvel::ID_SNAP_NONE) return;
    if (id == korvel::ID_SNAP_EXTRA) {
        // The extra-snap flag toggles on its own, apart from the mask and its buttons.
        global->m_bSnapExtra = global->m_bSnapExtra ? FALSE : TRUE;
        return;
    }
    if (id == korvel::ID_SNAP_ALL) {
        // If all eleven bits are on, they all go off; otherwise they all go on, and bits outside
        // kAllSnapBits are never touched. For example, mask 0x001 becomes 0xDFF, and 0xDFF becomes
        // 0.
        if ((global->m_nSnapMask & kAllSnapBits) == kAllSnapBits) global->m_nSnapMask ^= kAllSnapBits;
        else global->m_nSnapMask |= kAllSnapBits;
        // Every snap button is re-checked from the new mask, then the all button is left unpushed.
        for (const auto& [command, bit] : kSnapBits)
            m_wndSnapBar.SetCheck(command, (global->m_nSnapMask & bit) != 0 ? TRUE : FALSE);
        m_wndSnapBar.SetAllPushed(FALSE);
        return;
    }
    const int bit = SnapBitOf(id);
    // A command with no snap bit changes nothing.
    if (bit == 0) return;
    // One snap command flips only its own bit, leaving the others as they were.
    global->m_nSnapMask ^= bit;
    m_wndSnapBar.SetCheck(id, (global->m_nSnapMask & bit) != 0 ? TRUE : FALSE);
}

void CMainFrame::OnUpdateSnap(CCmdUI* pCmdUI)
{
    const CQVGlobal* global = gGetQVGlobal();
    if (global == nullptr || pCmdUI->m_nID == korvel::ID_SNAP_NONE) return;
    // Extra snap shows its flag, and the others show whether their bit is set; an id with no bit
    // shows unchecked.
    const BOOL on = pCmdUI->m_nID == korvel::ID_SNAP_EXTRA ? global->m_bSnapExtra
                                                           : (global->m_nSnapMask & SnapBitOf(pCmdUI->m_nID)) != 0;
    pCmdUI->SetRadio(on ? TRUE : FALSE);
}

void CMainFrame::OnUnit(UINT id)
{
    CQVGlobal* global = gGetQVGlobal();
    CView* view = gGetView();
    // Unit commands are consecutive from the millimetre id, so the offset is the unit number. The
    // previous unit is recorded and the view told only when the unit really changes.
    if (global != nullptr && id >= korvel::ID_UNIT_MM) {
        const int unit = static_cast<int>(id - korvel::ID_UNIT_MM);
        if (unit != global->m_nUnit) {
            global->SetUnitBefore(global->m_nUnit);
            global->m_nUnit = unit;
            if (view != nullptr) view->SendMessage(korvel::WM_KV_UNIT_CHANGED, 0, 0);
        }
    }
    // The view and both rulers repaint on every unit command, even when the unit stays the same.
    if (view != nullptr) view->Invalidate(TRUE);
    m_wndHorzRuler.Invalidate(TRUE);
    m_wndVertRuler.Invalidate(TRUE);
}

void CMainFrame::SwitchUIMode(int mode)
{
    CUIToolBarMgr::Instance()->ShowCurrentUI(mode);
    // The flag is 1 only for classic mode; any other mode counts as the tab set (0).
    m_nUIMode = mode == CUIToolBarMgr::kModeClassic ? 1 : 0;
}

void CMainFrame::OnUIModeClassic()
{
    SwitchUIMode(CUIToolBarMgr::kModeClassic);
    // Classic mode also has the plug-in application update its tool bar.
    if (CPlugInApp* app = GetPlugInApp()) app->UpdateToolBar();
}

void CMainFrame::OnUIModeTab() { SwitchUIMode(CUIToolBarMgr::kModeTab); }

void CMainFrame::OnSetPreviewMode(BOOL bPreview)
{
    CUIToolBarMgr* manager = CUIToolBarMgr::Instance();
    // A bar's own shown state, also while the frame itself is not on screen.
    const auto shown = [](const CBasePane* bar) { return bar->GetWidget() != nullptr && !bar->GetWidget()->isHidden(); };
    if (bPreview) {
        // Every bar of either mode as it is now (a bar of the other mode may be
        // shown through View > Tool Bar Panes): leaving shows exactly these.
        m_previewBars.clear();
        // Only bars that already have a window are recorded. The manager also remembers the shown
        // state of those in the current mode.
        for (int i = 0; i < manager->GetBarCount(); ++i) {
            const UIToolBarRec* rec = manager->GetBar(i);
            if (rec->m_pBar == nullptr || rec->m_pBar->GetSafeHwnd() == nullptr) continue;
            m_previewBars.emplace_back(rec->m_pBar, shown(rec->m_pBar));
            if (rec->m_nUIMode == manager->GetUIMode()) manager->RememberShown(rec->m_pBar, shown(rec->m_pBar));
        }
        // A fixed list of tool-bar ids hidden for preview; an id with no bar is skipped.
        for (UINT id : {602u, 606u, 237u, 603u, 607u, 608u, 604u, 427u, 605u})
            if (CMFCToolBar* bar = GetToolBar(id)) ShowPane(bar, FALSE, TRUE, TRUE);
        return;
    }
    // In classic mode the tab tool bar's drag bars are hidden after the manager shows the classic
    // set.
    if (m_nUIMode == 1) {
        manager->ShowCurrentUI(CUIToolBarMgr::kModeClassic);
        m_wndTabToolBar.HideAllDragTBar();
    } else {
        manager->ShowCurrentUI(CUIToolBarMgr::kModeTab);
    }
    // The mode's set alone would drop a bar of the other mode that was shown.
    for (const auto& [bar, wasShown] : m_previewBars) ShowPane(bar, wasShown ? TRUE : FALSE, FALSE, TRUE);
    m_previewBars.clear();
    // The profile keeps the bars as they are again, not as the mode's set wrote them.
    SavePaneState();
}

void CMainFrame::OnToggleViewBar()
{
    if (CMFCToolBar* bar = GetToolBar(korvel::IDR_VIEWBAR_TAB))
        ShowPane(bar, bar->IsVisible() ? FALSE : TRUE, FALSE, TRUE);
}

// Walks the manager's records in order, keeping the bars of the given mode that have a window. The
// title is the bar's window text, and the tab tool bar is dropped by matching its resource title.
std::vector<CMainFrame::TitledBar> CMainFrame::BarsOfMode(int mode)
{
    std::vector<TitledBar> bars;
    const CString tabTitle = AfxLoadString(korvel::IDS_TAB_TOOLBAR);
    CUIToolBarMgr* manager = CUIToolBarMgr::Instance();
    for (int i = 0; i < manager->GetBarCount(); ++i) {
        const UIToolBarRec* rec = manager->GetBar(i);
        if (rec->m_nUIMode != mode || rec->m_pBar == nullptr || rec->m_pBar->GetSafeHwnd() == nullptr) continue;
        CString title;
        rec->m_pBar->GetWindowText(title);
        if (title != tabTitle) bars.push_back(TitledBar{title, rec->m_pBar});
    }
    return bars;
}

std::vector<CMainFrame::TitledBar> CMainFrame::AllBars(int mode)
{
    std::vector<TitledBar> bars = BarsOfMode(mode);
    // Any mode other than classic counts as the tab mode here, so the other mode is always one of
    // the two.
    const int other = mode == CUIToolBarMgr::kModeClassic ? CUIToolBarMgr::kModeTab : CUIToolBarMgr::kModeClassic;
    for (const TitledBar& entry : BarsOfMode(other)) bars.push_back(entry);
    return bars;
}

BOOL CMainFrame::ShowBarByTitle(const CString& title, BOOL show)
{
    // The current mode's bars are searched before the other mode's, so when both share a title the
    // current mode's bar is the one toggled. Command actions refresh after the change.
    const int mode = m_nUIMode != 0 ? CUIToolBarMgr::kModeClassic : CUIToolBarMgr::kModeTab;
    for (const TitledBar& entry : AllBars(mode)) {
        if (entry.title != title) continue;
        ShowPane(entry.bar, show, FALSE, TRUE);
        UpdateCommandActions();
        return TRUE;
    }
    return FALSE;
}

void CMainFrame::OnToggleBar(UINT id)
{
    // The bar-toggle items exist only in the classic menu, so other modes ignore them.
    if (m_nUIMode != 1) return;
    // An item past the listed bars names no bar: nothing to toggle.
    const size_t index = id - korvel::ID_BAR_TOGGLE_FIRST;
    if (index >= m_barNames.size()) return;
    // The stored name is looked up again among the classic bars that exist now, so a bar that has
    // gone since the menu was built is skipped.
    for (const TitledBar& entry : BarsOfMode(CUIToolBarMgr::kModeClassic)) {
        if (entry.title == m_barNames[index]) {
            ShowBarByTitle(entry.title, entry.bar->IsVisible() ? FALSE : TRUE);
            return;
        }
    }
}

LRESULT CMainFrame::OnToolBarMenu(WPARAM, LPARAM lParam)
{
    // The point arrives in screen coordinates, matching the screen rectangles of the rulers and
    // the pane.
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT horz{}, vert{};
    m_wndHorzRuler.GetWindowRect(&horz);
    m_wndVertRuler.GetWindowRect(&vert);
    CDesignCentral* pane = gGetPaneDCenter();
    // Without a design-centre pane nothing is shown and 0 is returned.
    if (pane == nullptr) return 0;
    // Rectangles are half-open: the right and bottom edges lie outside.
    auto inside = [&point](const RECT& r) {
        return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
    };
    // A click in a visible ruler opens the unit menu, checked before the pane or the bars.
    if ((m_wndHorzRuler.IsVisible() && inside(horz)) || (m_wndVertRuler.IsVisible() && inside(vert))) {
        ShowRulerMenu(point);
        return 1;
    }
    if (pane->GetSafeHwnd() != nullptr && pane->IsVisible()) {
        RECT rect{};
        pane->GetWindowRect(&rect);
        // A click inside the visible pane returns 0 and shows no menu.
        if (inside(rect)) return 0;
    }
    ShowToolBarMenu(point);
    return 1;
}

void CMainFrame::ShowRulerMenu(POINT point)
{
    CMenu menu;
    if (!menu.LoadMenu(korvel::IDR_BAR_MENUS)) return;
    CMenu* popup = menu.GetSubMenu(kPopupRulerUnits);
    const CQVGlobal* global = gGetQVGlobal();
    if (popup == nullptr || global == nullptr) return;
    // Unit ids run on from the millimetre id; for example, unit 2 checks ID_UNIT_MM + 2.
    popup->CheckMenuItem(korvel::ID_UNIT_MM + static_cast<UINT>(global->m_nUnit), MF_BYCOMMAND | MF_CHECKED);
    // Bringing the frame forward first lets the popup close when the user clicks outside it.
    SetForegroundWindow();
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, this);
}

void CMainFrame::ShowToolBarMenu(POINT point)
{
    CMenu menu;
    if (!menu.LoadMenu(korvel::IDR_BAR_MENUS)) return;
    CMenu* popup = nullptr;
    // In tab mode the menu gets one toggle, for the view tab bar, checked while that bar is
    // visible.
    if (m_nUIMode != 1) {
        popup = menu.GetSubMenu(kPopupTabSet);
        CMFCToolBar* bar = GetToolBar(korvel::IDR_VIEWBAR_TAB);
        if (popup == nullptr || bar == nullptr) return;
        CString title;
        bar->GetWindowText(title);
        popup->AppendMenu(MF_STRING | (bar->IsVisible() ? MF_CHECKED : 0), korvel::IDR_VIEWBAR_TAB, title);
    } else {
        popup = menu.GetSubMenu(kPopupClassicBars);
        if (popup == nullptr) return;
        // m_barNames is rebuilt on each showing, so toggle ids counted up from ID_BAR_TOGGLE_FIRST
        // line up with the names OnToggleBar reads. For example, the third bar gets the first id
        // plus 2.
        m_barNames.clear();
        for (const TitledBar& entry : BarsOfMode(CUIToolBarMgr::kModeClassic)) {
            const UINT id = korvel::ID_BAR_TOGGLE_FIRST + static_cast<UINT>(m_barNames.size());
            popup->AppendMenu(MF_STRING | (entry.bar->IsVisible() ? MF_CHECKED : 0), id, entry.title);
            m_barNames.push_back(entry.title);
        }
    }
    SetForegroundWindow();
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, this);
}

void CMainFrame::OnToolBarSettings()
{
    // The dialog runs modally with the frame as its parent.
    CToolBarSetDlg dialog(this);
    dialog.DoModal();
}

void CMainFrame::OnUpdateToolBarSettings(CCmdUI* pCmdUI)
{
    const CRelayon* hub = gGetRelayon();
    // The settings item is enabled when there is no hub or the hub's current-command flag is zero.
    pCmdUI->Enable(hub == nullptr || hub->CurCmdFlag() == 0 ? TRUE : FALSE);
}
