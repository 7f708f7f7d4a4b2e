/*
 * Implements the main drawing view, which turns window messages, menu commands and update requests
 * into calls on the command hub returned by gGetRelayon. Each mouse handler first calls Locate,
 * which stores the pixel point and its world position in m_ptLast and m_posLast, and then forwards
 * that position to the hub. The 2D picture is painted through the looker into a memory DC. The 3D
 * picture is painted by an OpenGL area that the view creates on first use, using the camera held
 * in m_glDC. The view also handles printing, print preview, scanner acquisition, zoom, scrolling,
 * undo and redo, and help. OnCreate must succeed first: it fetches the looker, attaches it to this
 * window and registers the commands. OnDestroy and the destructor detach the looker again only
 * while it still points at this window.
 */
#include "app/KorvelView.h"

#include <GL/glew.h>

#include "app/AboutboxHelpPrompt.h"
#include "app/KorvelDoc.h"
#include "app/DlgLayer.h"
#include "app/HtmlHelp.h"
#include "app/KorvelIds.h"
#include "app/LayerManageCmd.h"
#include "app/MainFrame.h"
#include "app/QVMemDC.h"
#include "app/SettingsSheet.h"
#include "app/StartupLog.h"
#include "app/ViewCmds.h"
#include "app/ViewCommandTable.h"
#include "app/WorkAreaGrid.h"
#include "framework/db/DbAidLine.h"
#include "framework/extendra/PlugInApp.h"
#include "framework/relayon/Action.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/Input.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Resources.h"
#include "framework/actorum/MainCmds.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/Dib.h"
#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/looker/WorkArea.h"
#include "framework/numerak/Timer.h"
#include "framework/panora/DesignCentral.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Relayon.h"
#include "framework/relayon/Selector.h"
#include "platform/ui/GLArea.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <new>

// Dynamic creation lets the framework build the view from its runtime class. In the message map
// that follows, MFC uses the first entry whose id matches. Single entries placed before a range
// therefore win for their ids. For example, ID_EDIT_HIDE_OBJECTS reaches OnHideObjects and not
// OnHideShowRange, although it is also the first id of that range.
IMPLEMENT_DYNCREATE(CKorvelView, CGLView)

BEGIN_MESSAGE_MAP(CKorvelView, CGLView)
    // Window and user messages.
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MBUTTONDOWN()
    ON_WM_MBUTTONUP()
    ON_WM_MBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_RBUTTONDBLCLK()
    ON_WM_MOUSEWHEEL()
    ON_WM_KEYDOWN()
    ON_WM_VSCROLL()
    ON_WM_CHAR()
    ON_WM_HELPINFO()
    ON_WM_DESTROY()
    ON_WM_SETCURSOR()
    ON_WM_KEYUP()
    ON_MESSAGE(korvel::WM_KV_SELECTION, &CKorvelView::OnSelectionMessage)
    ON_MESSAGE(korvel::WM_KV_ADD_GUIDE_LINE, &CKorvelView::OnAddGuideLine)
    ON_MESSAGE(korvel::WM_KV_ADD_VGUIDE_LINE, &CKorvelView::OnAddVertGuideLine)
    ON_MESSAGE(korvel::WM_KV_COMMAND_MESSAGE, &CKorvelView::OnCommandMessage)
    ON_MESSAGE(korvel::WM_KV_MAIN_COMMAND_MESSAGE, &CKorvelView::OnMainCommandMessage)
    ON_MESSAGE(korvel::WM_KV_UNDO, &CKorvelView::OnUndoMessage)
    ON_MESSAGE(korvel::WM_KV_REDO, &CKorvelView::OnRedoMessage)
    ON_MESSAGE(korvel::WM_KV_ADD_RLF_PAGE, &CKorvelView::OnAddReliefLayerPage)
    ON_MESSAGE(korvel::WM_KV_DEL_RLF_PAGE, &CKorvelView::OnDelReliefLayerPage)
    ON_MESSAGE(korvel::WM_KV_UNIT_CHANGED, &CKorvelView::OnUnitChanged)
    ON_MESSAGE(korvel::WM_KV_ZOOM_STEP, &CKorvelView::OnZoomStep)
    // Commands, each with its update where it has one, in the order they are matched.
    ON_COMMAND(ID_EDIT_REDO, &CKorvelView::OnEditRedo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, &CKorvelView::OnUpdateEditRedo)
    ON_COMMAND(ID_EDIT_UNDO, &CKorvelView::OnEditUndo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CKorvelView::OnUpdateEditUndo)
    ON_COMMAND(korvel::ID_TOOLS_COMMAND_OPERATION, &CKorvelView::OnHubCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_TOOLS_COMMAND_OPERATION, &CKorvelView::OnUpdateHubCommand)
    ON_COMMAND_RANGE(korvel::ID_EDIT_DELETE, korvel::ID_EDIT_DELETE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_EDIT_DELETE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND(korvel::ID_ESCAPE, &CKorvelView::OnEscape)
    ON_COMMAND_RANGE(korvel::ID_TEXT_INPUT, korvel::ID_TEXT_INPUT, &CKorvelView::OnRunByPointer)
    ON_UPDATE_COMMAND_UI(korvel::ID_TEXT_INPUT, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_TEXT_REPLACE_TEXT, korvel::ID_TEXT_REPLACE_TEXT, &CKorvelView::OnRunByPointer)
    ON_UPDATE_COMMAND_UI(korvel::ID_TEXT_REPLACE_TEXT, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_TEXT_REVERSE_TEXT, korvel::ID_TEXT_REVERSE_TEXT, &CKorvelView::OnRunByPointer)
    ON_UPDATE_COMMAND_UI(korvel::ID_TEXT_REVERSE_TEXT, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_MEDIAL_AXIS, korvel::ID_MODIFY_MEDIAL_AXIS, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_MEDIAL_AXIS, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND(korvel::ID_TEXT_INSERT_SPECIAL_SIGN, &CKorvelView::OnInsertSign)
    ON_UPDATE_COMMAND_UI(korvel::ID_TEXT_INSERT_SPECIAL_SIGN, &CKorvelView::OnUpdateInsertSign)
    ON_COMMAND(korvel::ID_MAIN_NODE, &CKorvelView::OnNodeEdit)
    ON_UPDATE_COMMAND_UI(korvel::ID_MAIN_NODE, &CKorvelView::OnUpdateNodeEdit)
    ON_COMMAND(korvel::ID_MAIN_SELECT, &CKorvelView::OnSelectMode)
    ON_UPDATE_COMMAND_UI(korvel::ID_MAIN_SELECT, &CKorvelView::OnUpdateSelectMode)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_OFFSET, korvel::ID_MODIFY_OFFSET, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_OFFSET, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND(korvel::ID_MAIN_TEXT, &CKorvelView::OnTextMode)
    ON_UPDATE_COMMAND_UI(korvel::ID_MAIN_TEXT, &CKorvelView::OnUpdateTextMode)
    ON_COMMAND_RANGE(korvel::ID_MEASURE_DISTANCE, korvel::ID_MEASURE_DISTANCE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MEASURE_DISTANCE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_MEASURE_ANGLE, korvel::ID_MEASURE_ANGLE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MEASURE_ANGLE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_MEASURE_AREA, korvel::ID_MEASURE_AREA, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MEASURE_AREA, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND(korvel::ID_DRAW_SHAPE_LIBRARY, &CKorvelView::OnShapeLibrary)
    ON_UPDATE_COMMAND_UI(korvel::ID_DRAW_SHAPE_LIBRARY, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND(korvel::ID_FILL_DISPLAY, &CKorvelView::OnFillDisplay)
    ON_UPDATE_COMMAND_UI(korvel::ID_FILL_DISPLAY, &CKorvelView::OnUpdateFillDisplay)
    ON_COMMAND_RANGE(korvel::ID_TEXT_TO_SHAPES, korvel::ID_TEXT_TO_SHAPES, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_TEXT_TO_SHAPES, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_0, korvel::ID_NODE_OPERATION_0, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_0, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_1, korvel::ID_NODE_OPERATION_1, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_1, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_2, korvel::ID_NODE_OPERATION_2, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_2, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_3, korvel::ID_NODE_OPERATION_3, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_3, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_4, korvel::ID_NODE_OPERATION_4, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_4, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_5, korvel::ID_NODE_OPERATION_5, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_5, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_TRIM, korvel::ID_MODIFY_TRIM, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_TRIM, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_VIEW_TOP, korvel::ID_VIEW_TOP, &CKorvelView::OnSetViewType)
    ON_UPDATE_COMMAND_UI(korvel::ID_VIEW_TOP, &CKorvelView::OnUpdateSetViewType)
    ON_COMMAND_RANGE(korvel::ID_VIEW_BOTTOM, korvel::ID_VIEW_BOTTOM, &CKorvelView::OnSetViewType)
    ON_UPDATE_COMMAND_UI(korvel::ID_VIEW_BOTTOM, &CKorvelView::OnUpdateSetViewType)
    ON_COMMAND_RANGE(korvel::ID_VIEW_ISOMETRIC, korvel::ID_VIEW_ISOMETRIC, &CKorvelView::OnSetViewType)
    ON_UPDATE_COMMAND_UI(korvel::ID_VIEW_ISOMETRIC, &CKorvelView::OnUpdateSetViewType)
    ON_COMMAND_RANGE(korvel::ID_VIEW_RIGHT, korvel::ID_VIEW_RIGHT, &CKorvelView::OnSetViewType)
    ON_UPDATE_COMMAND_UI(korvel::ID_VIEW_RIGHT, &CKorvelView::OnUpdateSetViewType)
    ON_COMMAND_RANGE(korvel::ID_VIEW_LEFT, korvel::ID_VIEW_LEFT, &CKorvelView::OnSetViewType)
    ON_UPDATE_COMMAND_UI(korvel::ID_VIEW_LEFT, &CKorvelView::OnUpdateSetViewType)
    ON_COMMAND_RANGE(korvel::ID_VIEW_FRONT, korvel::ID_VIEW_FRONT, &CKorvelView::OnSetViewType)
    ON_UPDATE_COMMAND_UI(korvel::ID_VIEW_FRONT, &CKorvelView::OnUpdateSetViewType)
    ON_COMMAND_RANGE(korvel::ID_VIEW_BACK, korvel::ID_VIEW_BACK, &CKorvelView::OnSetViewType)
    ON_UPDATE_COMMAND_UI(korvel::ID_VIEW_BACK, &CKorvelView::OnUpdateSetViewType)
    ON_COMMAND_RANGE(korvel::ID_DRAW_POLYLINE, korvel::ID_DRAW_POLYLINE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_DRAW_POLYLINE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_DRAW_HAND_DRAWING, korvel::ID_DRAW_HAND_DRAWING, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_DRAW_HAND_DRAWING, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_DRAW_FORMULA_CURVE, korvel::ID_DRAW_FORMULA_CURVE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_DRAW_FORMULA_CURVE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_DRAW_DOUBLE_POLYLINE, korvel::ID_DRAW_DOUBLE_POLYLINE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_DRAW_DOUBLE_POLYLINE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_DRAW_COMPOSITE_CURVE, korvel::ID_DRAW_COMPOSITE_CURVE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_DRAW_COMPOSITE_CURVE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_TOOLS_CALCULATOR, korvel::ID_TOOLS_CALCULATOR, &CKorvelView::OnDesktopTool)
    ON_COMMAND_RANGE(korvel::ID_TOOLS_TEXT_EDITOR, korvel::ID_TOOLS_TEXT_EDITOR, &CKorvelView::OnDesktopTool)
    ON_COMMAND_RANGE(korvel::ID_TOOLS_PAINT, korvel::ID_TOOLS_PAINT, &CKorvelView::OnDesktopTool)
    ON_COMMAND(korvel::ID_TOOLS_APPLICATION_DATA_FOLDER, &CKorvelView::OnAppDataFolder)
    ON_COMMAND(korvel::ID_EDIT_HIDE_OBJECTS, &CKorvelView::OnHideObjects)
    ON_UPDATE_COMMAND_UI(korvel::ID_EDIT_HIDE_OBJECTS, &CKorvelView::OnUpdateHideObjects)
    ON_COMMAND(korvel::ID_EDIT_SHOW_OBJECTS, &CKorvelView::OnShowObjects)
    ON_UPDATE_COMMAND_UI(korvel::ID_EDIT_SHOW_OBJECTS, &CKorvelView::OnUpdateShowObjects)
    ON_COMMAND_RANGE(korvel::ID_DRAW_MAKE_UNION, korvel::ID_DRAW_MAKE_UNION, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_DRAW_MAKE_UNION, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_DRAW_BREAK_UNION, korvel::ID_DRAW_BREAK_UNION, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_DRAW_BREAK_UNION, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_TEXT_ONTO_CURVE, korvel::ID_TEXT_ONTO_CURVE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_TEXT_ONTO_CURVE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND(korvel::ID_SYSTEM_SET, &CKorvelView::OnSystemSet)
    ON_UPDATE_COMMAND_UI(korvel::ID_SYSTEM_SET, &CKorvelView::OnUpdateSystemSet)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_DIRECTION, korvel::ID_MODIFY_DIRECTION, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_DIRECTION, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND(korvel::ID_EDIT_SELECT_ALL, &CKorvelView::OnSelectAll)
    ON_UPDATE_COMMAND_UI(korvel::ID_EDIT_SELECT_ALL, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND(korvel::ID_EDIT_INVERT_SELECTION, &CKorvelView::OnInvertSelection)
    ON_UPDATE_COMMAND_UI(korvel::ID_EDIT_INVERT_SELECTION, &CKorvelView::OnUpdateInvertSelection)
    ON_COMMAND_RANGE(korvel::ID_DRAW_RECTANGLE_SET, korvel::ID_DRAW_RECTANGLE_SET, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_DRAW_RECTANGLE_SET, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_7, korvel::ID_NODE_OPERATION_7, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_7, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_8, korvel::ID_NODE_OPERATION_8, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_8, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND_RANGE(korvel::ID_IMAGE_TRACE, korvel::ID_IMAGE_TRACE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_IMAGE_TRACE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_10, korvel::ID_NODE_OPERATION_10, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_10, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_11, korvel::ID_NODE_OPERATION_11, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_11, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_13, korvel::ID_NODE_OPERATION_13, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_13, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_12, korvel::ID_NODE_OPERATION_12, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_12, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_CLOSE_CURVE, korvel::ID_MODIFY_CLOSE_CURVE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_CLOSE_CURVE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_ARC_LAST_ARC_KIND, korvel::ID_ARC_LAST_ARC_KIND, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_ARC_LAST_ARC_KIND, korvel::ID_ARC_LAST_ARC_KIND, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_RECTANGLE_LAST_RECTANGLE_STYLE, korvel::ID_RECTANGLE_LAST_RECTANGLE_STYLE, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_RECTANGLE_LAST_RECTANGLE_STYLE, korvel::ID_RECTANGLE_LAST_RECTANGLE_STYLE, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_DRAW_ARROW, korvel::ID_DRAW_ARROW, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_DRAW_ARROW, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_TEXT_SERIAL_NUMBERS, korvel::ID_TEXT_SERIAL_NUMBERS, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_TEXT_SERIAL_NUMBERS, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_IMAGE_SECTION, korvel::ID_IMAGE_SECTION, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_IMAGE_SECTION, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_PERSPECTIVE, korvel::ID_MODIFY_PERSPECTIVE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_PERSPECTIVE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND(korvel::ID_VIEW_GUIDE_LINES, &CKorvelView::OnGuideLines)
    ON_UPDATE_COMMAND_UI(korvel::ID_VIEW_GUIDE_LINES, &CKorvelView::OnUpdateGuideLines)
    ON_COMMAND(korvel::ID_HELP_TOPICS, &CKorvelView::OnHelp)
    ON_COMMAND(korvel::ID_TIP_OF_THE_DAY, &CKorvelView::OnTipOfTheDay)
    ON_COMMAND(korvel::ID_HELP_KORVEL_ON_THE_WEB, &CKorvelView::OnWebPage)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_15, korvel::ID_NODE_OPERATION_15, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_15, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CKorvelView::OnFilePrintPreview)
    ON_COMMAND(korvel::ID_SCAN_SELECT_SOURCE, &CKorvelView::OnSelectSource)
    ON_UPDATE_COMMAND_UI(korvel::ID_SCAN_SELECT_SOURCE, &CKorvelView::OnUpdateSelectSource)
    ON_COMMAND(korvel::ID_SCAN_ACQUIRE, &CKorvelView::OnScan)
    ON_UPDATE_COMMAND_UI(korvel::ID_SCAN_ACQUIRE, &CKorvelView::OnUpdateScan)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_ENVELOPE, korvel::ID_MODIFY_ENVELOPE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_ENVELOPE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_EXPAND, korvel::ID_MODIFY_EXPAND, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_EXPAND, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_DIVIDE, korvel::ID_MODIFY_DIVIDE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_DIVIDE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_ARRAY_LINE_ARRAY, korvel::ID_ARRAY_LINE_ARRAY, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_ARRAY_LINE_ARRAY, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_ARRAY_ARC_ARRAY, korvel::ID_ARRAY_ARC_ARRAY, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_ARRAY_ARC_ARRAY, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_DRAW_SPIRAL, korvel::ID_DRAW_SPIRAL, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_DRAW_SPIRAL, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_DRAW_WAVE, korvel::ID_DRAW_WAVE, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_DRAW_WAVE, korvel::ID_DRAW_WAVE, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_ARRAY_SPIRAL_ARRAY, korvel::ID_ARRAY_SPIRAL_ARRAY, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_ARRAY_SPIRAL_ARRAY, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_PUSH, korvel::ID_MODIFY_PUSH, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_PUSH, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_TWIST, korvel::ID_MODIFY_TWIST, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_TWIST, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_IMAGE_ITEM_NO_COMMAND, korvel::ID_IMAGE_ITEM_NO_COMMAND, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_IMAGE_ITEM_NO_COMMAND, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_16, korvel::ID_NODE_OPERATION_16, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_16, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND_RANGE(korvel::ID_TEXT_HOLLOW_TEXT, korvel::ID_TEXT_HOLLOW_TEXT, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_TEXT_HOLLOW_TEXT, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_PANE_EDITBAR, korvel::ID_PANE_EDITBAR, &CKorvelView::OnToolBarPane)
    ON_UPDATE_COMMAND_UI(korvel::ID_PANE_EDITBAR, &CKorvelView::OnUpdateToolBarPane)
    ON_COMMAND_RANGE(korvel::ID_PANE_DRAWBAR, korvel::ID_PANE_DRAWBAR, &CKorvelView::OnToolBarPane)
    ON_UPDATE_COMMAND_UI(korvel::ID_PANE_DRAWBAR, &CKorvelView::OnUpdateToolBarPane)
    ON_COMMAND_RANGE(korvel::ID_PANE_ALIGNBAR, korvel::ID_PANE_ALIGNBAR, &CKorvelView::OnToolBarPane)
    ON_UPDATE_COMMAND_UI(korvel::ID_PANE_ALIGNBAR, &CKorvelView::OnUpdateToolBarPane)
    ON_COMMAND_RANGE(korvel::ID_PANE_TRANSFORMBAR, korvel::ID_PANE_TRANSFORMBAR, &CKorvelView::OnToolBarPane)
    ON_UPDATE_COMMAND_UI(korvel::ID_PANE_TRANSFORMBAR, &CKorvelView::OnUpdateToolBarPane)
    ON_COMMAND_RANGE(korvel::ID_NODE_OPERATION_17, korvel::ID_NODE_OPERATION_17, &CKorvelView::OnNodeEditOperation)
    ON_UPDATE_COMMAND_UI(korvel::ID_NODE_OPERATION_17, &CKorvelView::OnUpdateNodeEditOperation)
    ON_COMMAND(korvel::ID_VIEW_REDRAW, &CKorvelView::OnRedraw)
    ON_COMMAND_RANGE(korvel::ID_NESTING_AUTOMATIC_NESTING, korvel::ID_NESTING_AUTOMATIC_NESTING, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_NESTING_AUTOMATIC_NESTING, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND(korvel::ID_EDIT_SELECT_BY_CONDITIONS, &CKorvelView::OnSelectByConditions)
    ON_UPDATE_COMMAND_UI(korvel::ID_EDIT_SELECT_BY_CONDITIONS, &CKorvelView::OnUpdateSelectByConditions)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_DELETE_INNER_LOOPS, korvel::ID_MODIFY_DELETE_INNER_LOOPS, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_DELETE_INNER_LOOPS, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_DELETE_COMMON_LINES, korvel::ID_MODIFY_DELETE_COMMON_LINES, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_DELETE_COMMON_LINES, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_ROTATE, korvel::ID_MODIFY_ROTATE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_ROTATE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_BIARC_FIT, korvel::ID_MODIFY_BIARC_FIT, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_MODIFY_BIARC_FIT, korvel::ID_MODIFY_BIARC_FIT, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_BIARC_FIT_2, korvel::ID_MODIFY_BIARC_FIT_2, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_MODIFY_BIARC_FIT_2, korvel::ID_MODIFY_BIARC_FIT_2, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_IMAGE_BRIGHTNESS_4, korvel::ID_IMAGE_BRIGHTNESS_4, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_IMAGE_BRIGHTNESS_4, korvel::ID_IMAGE_BRIGHTNESS_4, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_IMAGE_BRIGHTNESS_5, korvel::ID_IMAGE_BRIGHTNESS_5, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_IMAGE_BRIGHTNESS_5, korvel::ID_IMAGE_BRIGHTNESS_5, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_IMAGE_INVERT, korvel::ID_IMAGE_INVERT_2, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_IMAGE_INVERT, korvel::ID_IMAGE_INVERT_2, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_FILE_EXPORT, korvel::ID_FILE_EXPORT, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_FILE_EXPORT, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_NESTING_INTERACTIVE_NESTING, korvel::ID_NESTING_INTERACTIVE_NESTING, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_NESTING_INTERACTIVE_NESTING, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_NESTING_OPEN_SHEET, korvel::ID_NESTING_OPEN_SHEET, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_NESTING_OPEN_SHEET, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_NESTING_SAVE_SHEET, korvel::ID_NESTING_SAVE_SHEET, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_NESTING_SAVE_SHEET, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND(korvel::ID_VIEW_3D, &CKorvelView::OnView3D)
    ON_UPDATE_COMMAND_UI(korvel::ID_VIEW_3D, &CKorvelView::OnUpdateView3D)
    ON_COMMAND_RANGE(korvel::ID_EDIT_LOCK, korvel::ID_EDIT_LOCK, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_EDIT_LOCK, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND(korvel::ID_EDIT_ATTRIBUTES, &CKorvelView::OnAttributes)
    ON_UPDATE_COMMAND_UI(korvel::ID_EDIT_ATTRIBUTES, &CKorvelView::OnUpdateAttributes)
    ON_COMMAND_RANGE(korvel::ID_DRAW_BLOCK, korvel::ID_DRAW_BLOCK, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_DRAW_BLOCK, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_DRAW_BLOCK_ITEM_NO_COMMAND, korvel::ID_DRAW_BLOCK_ITEM_NO_COMMAND, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_DRAW_BLOCK_ITEM_NO_COMMAND, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_IMAGE_TRIM, korvel::ID_IMAGE_TRIM, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_IMAGE_TRIM, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_IMAGE_UNDO_IMAGE, korvel::ID_IMAGE_UNDO_IMAGE, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_IMAGE_UNDO_IMAGE, &CKorvelView::OnUpdateCommandUIByHub)
    ON_COMMAND_RANGE(korvel::ID_VIEW_SMOOTH_SURFACES, korvel::ID_VIEW_SMOOTH_SURFACES, &CKorvelView::OnSurfaceMode)
    ON_COMMAND_RANGE(korvel::ID_VIEW_SURFACE_MESH, korvel::ID_VIEW_SURFACE_MESH, &CKorvelView::OnSurfaceMode)
    ON_COMMAND_RANGE(korvel::ID_VIEW_ROTATE_3D, korvel::ID_VIEW_ROTATE_3D, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_VIEW_ROTATE_3D, &CKorvelView::OnUpdateView3DRotate)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_TRIM_BY_BOUNDARY, korvel::ID_MODIFY_TRIM_BY_BOUNDARY, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_TRIM_BY_BOUNDARY, &CKorvelView::OnUpdateTrimByBoundary)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_LOOP_FROM_BOUNDARY, korvel::ID_MODIFY_LOOP_FROM_BOUNDARY, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_LOOP_FROM_BOUNDARY, &CKorvelView::OnUpdateLoopFromBoundary)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_CURVE_ONTO_3D, korvel::ID_MODIFY_CURVE_ONTO_3D, &CKorvelView::OnRunAppCommand)
    ON_UPDATE_COMMAND_UI(korvel::ID_MODIFY_CURVE_ONTO_3D, &CKorvelView::OnUpdateCurveMap3d)
    ON_COMMAND_RANGE(ID_FILE_PRINT, ID_FILE_PRINT, &CView::OnFilePrint)
    ON_COMMAND_RANGE(ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_DIRECT, &CView::OnFilePrint)
    // Ranges, after the single entries that answer some of their ids first.
    ON_COMMAND_RANGE(korvel::ID_DRAW_POINT, korvel::ID_DRAW_FAMILY_LAST, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_DRAW_POINT, korvel::ID_DRAW_FAMILY_LAST, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_DRAW_LINE, korvel::ID_DRAW_LINE, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_DRAW_LINE, korvel::ID_DRAW_LINE, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_DRAW_CIRCLE, korvel::ID_DRAW_CIRCLE, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_DRAW_CIRCLE, korvel::ID_DRAW_CIRCLE, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_ARC_KIND_1, korvel::ID_ARC_KIND_5, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_ARC_KIND_1, korvel::ID_ARC_KIND_5, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_MODIFY_MOVE, korvel::ID_ARRAY_CURVE_ARRAY, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_MODIFY_MOVE, korvel::ID_ARRAY_CURVE_ARRAY, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_ARRAY_KIND_1, korvel::ID_ARRAY_KIND_2, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_ARRAY_KIND_1, korvel::ID_ARRAY_KIND_2, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_ALIGN_1, korvel::ID_ALIGN_12, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_ALIGN_1, korvel::ID_ALIGN_12, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_VIEW_PAN, korvel::ID_VIEW_PAGE, &CKorvelView::OnViewCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_VIEW_PAN, korvel::ID_VIEW_PAGE, &CKorvelView::OnUpdateViewCommand)
    ON_COMMAND_RANGE(korvel::ID_EDIT_HIDE_OBJECTS, korvel::ID_EDIT_SHOW_OBJECTS, &CKorvelView::OnHideShowRange)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_EDIT_HIDE_OBJECTS, korvel::ID_EDIT_SHOW_OBJECTS, &CKorvelView::OnUpdateHideShowRange)
    ON_COMMAND_RANGE(korvel::ID_IMAGE_BRIGHTNESS_1, korvel::ID_IMAGE_BRIGHTNESS_3, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_IMAGE_BRIGHTNESS_1, korvel::ID_IMAGE_BRIGHTNESS_3, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_SPLIT_1, korvel::ID_SPLIT_3, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_SPLIT_1, korvel::ID_SPLIT_3, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_MIRROR_KIND_1, korvel::ID_MIRROR_KIND_3, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_MIRROR_KIND_1, korvel::ID_MIRROR_KIND_3, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_SPLIT_SIMPLE_SPLIT_1, korvel::ID_SPLIT_SIMPLE_SPLIT_3, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_SPLIT_SIMPLE_SPLIT_1, korvel::ID_SPLIT_SIMPLE_SPLIT_3, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_TEXT_STYLE_1, korvel::ID_TEXT_STYLE_2, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_TEXT_STYLE_1, korvel::ID_TEXT_STYLE_2, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_NESTING_CANCEL_NESTING, korvel::ID_NESTING_ROTATE_PART_90, &CKorvelView::OnNestingOperation)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_NESTING_CANCEL_NESTING, korvel::ID_NESTING_ROTATE_PART_90, &CKorvelView::OnUpdateNestingOperation)
    ON_COMMAND_RANGE(korvel::ID_BOOLEAN_1, korvel::ID_BOOLEAN_4, &CKorvelView::OnFamilyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_BOOLEAN_1, korvel::ID_BOOLEAN_4, &CKorvelView::OnUpdateFamily)
    ON_COMMAND_RANGE(korvel::ID_EDIT_REPEAT_LAST_COMMAND, korvel::ID_EDIT_REPEAT_THIRD_LAST_COMMAND, &CKorvelView::OnRecentCommand)
    ON_UPDATE_COMMAND_UI_RANGE(korvel::ID_EDIT_REPEAT_LAST_COMMAND, korvel::ID_EDIT_REPEAT_THIRD_LAST_COMMAND, &CKorvelView::OnUpdateRecentCommand)
END_MESSAGE_MAP()

namespace {

// Returns null when there is no main frame or when the frame is not a CMainFrame, so every caller
// checks the result before using it.
CMainFrame* MainFrame() { return dynamic_cast<CMainFrame*>(gGetMainFrame()); }

// SendMessage runs the frame's handler synchronously before this returns. With no main frame the
// message is dropped.
void SendToFrame(UINT message)
{
    if (CFrameWnd* frame = gGetMainFrame()) frame->SendMessage(message, 0, 0);
}

// Camera looking from eye at ref with the up direction, as a column-major matrix.
void LookAt(const double* eye, const double* ref, const double* up, double* m)
{
    // Forward direction from the eye to the reference point, normalised below.
    double f[3] = {ref[0] - eye[0], ref[1] - eye[1], ref[2] - eye[2]};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    // When the eye and the reference point coincide there is no direction, so the camera looks
    // down negative z. The negated comparison also sends a NaN length down this path.
    if (!(fl > 1e-12)) f[0] = 0.0, f[1] = 0.0, f[2] = -1.0;
    else for (double& v : f) v /= fl;
    // The side axis is forward × up. It has zero length when up is parallel to the view direction.
    double s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    if (!(sl > 1e-12)) {
        // Up along the view direction: any perpendicular will do.
        s[0] = 1.0, s[1] = 0.0, s[2] = 0.0;
        // Setting the length to 1 keeps the division that follows from changing the substitute
        // axis.
        sl = 1.0;
    }
    // After the side axis is normalised, side, up and forward form an orthonormal set, because the
    // next cross product of two perpendicular unit vectors is itself a unit vector.
    for (double& v : s) v /= sl;
    // The corrected up axis is side × forward, so it is perpendicular to both even when the given
    // up vector was not.
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    // In column-major order, the rotation rows are side, up and negated forward, and the last
    // column is that rotation applied to the eye, negated. Example: eye (0,0,10), reference at the
    // origin, up (0,1,0) gives forward (0,0,-1), side (1,0,0) and up (0,1,0). The translation
    // becomes (0,0,-10), which places the world origin ten units in front of the camera.
    const double r[16] = {s[0], u[0], -f[0], 0.0, s[1], u[1], -f[1], 0.0, s[2], u[2], -f[2], 0.0,
                          -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]),
                          -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]),
                          f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2], 1.0};
    // The caller's buffer needs room for 16 doubles.
    std::copy(r, r + 16, m);
}

// Passes the three bytes of a COLORREF straight to OpenGL, so each channel keeps its 0 to 255
// value.
void GLColor(COLORREF c) { glColor3ub(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Zoom of one wheel notch and of the page keys.
constexpr double kWheelFactor = 1.2;
// Page Up multiplies the 2D scale by this factor and Page Down divides by it. For example, scale 2
// becomes 1.236 and then returns to 2.
constexpr float kPageZoom = 0.618f;
// Name of the undo step that adds a guide line.
constexpr UINT kGuideLineActionName = 30193;

}  // namespace

// Registers this view globally at construction. The destructor clears the registration only if no
// other view has replaced it since.
CKorvelView::CKorvelView() { gSetView(this); }

// Runs the same detaching steps as OnDestroy. Because each step first checks that it still refers
// to this view, repeating them after OnDestroy changes nothing in the looker or in the global
// view.
CKorvelView::~CKorvelView()
{
    // Unloads the scanner source manager that OnCreate loaded.
    UnloadDSM();
    // A newer view may have registered itself since; its registration is left alone.
    if (gGetView() == this) gSetView(nullptr);
    // The looker is detached only while it is the global one and still draws into this window.
    if (m_pLooker != nullptr && m_pLooker == gGetLooker() && m_pLooker->GetViewWnd() == this)
        m_pLooker->SetViewWnd(nullptr, nullptr);
}

// Returns null when there is no document or when the document is not a CKorvelDoc, so callers test
// the result.
CKorvelDoc* CKorvelView::GetDocument() const { return dynamic_cast<CKorvelDoc*>(m_pDocument); }

// Gives the scanner source and the hub's single-key accelerators a chance at each message before
// normal dispatch and the menu accelerators.
BOOL CKorvelView::PreTranslateMessage(MSG* pMsg)
{
    // The scanner's source sees every message first; it never takes one.
    FilterMessage(pMsg);
    // The commands' single-key accelerators come before the menus' keys; not
    // while the text tool takes the typing.
    if (pMsg != nullptr && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN)) {
        // With no hub there are no command accelerators, and the message goes on to normal
        // handling.
        CRelayon* hub = gGetRelayon();
        CCommand* mainCmd = hub != nullptr ? hub->GetCurMainCmd() : nullptr;
        // When the current main command hosts text, its keys must reach OnChar as typing, so
        // accelerators are skipped.
        if (hub != nullptr && (mainCmd == nullptr || mainCmd->HostType() != kHostText)) {
            // Builds the modifier mask from the live key states. GetKeyState is negative while a
            // key is held down.
            UINT modifier = 0;
            if (GetKeyState(VK_SHIFT) < 0) modifier |= CCommand::kAccelShift;
            if (GetKeyState(VK_CONTROL) < 0) modifier |= CCommand::kAccelControl;
            if (GetKeyState(VK_MENU) < 0) modifier |= CCommand::kAccelAlt;
            // For key messages, wParam is the virtual-key code. TRUE tells the framework the
            // message was consumed, so it is neither translated nor dispatched.
            if (hub->TranslateAccel(static_cast<UINT>(pMsg->wParam), modifier)) return TRUE;
        }
    }
    // Messages that no accelerator took continue through the base window's pre-translation.
    return CWnd::PreTranslateMessage(pMsg);
}

// Only forwards to CView. The printing scale and origin are set inside OnPrint through the looker
// instead.
void CKorvelView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) { CView::OnPrepareDC(pDC, pInfo); }

// Order matters here. The GL window must exist, the looker must be attached, and the commands are
// registered last, because they may reach the view through the looker or the hub.
int CKorvelView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // Returning -1 makes the framework abandon creating the window.
    if (CGLView::OnCreate(lpCreateStruct) == -1) return -1;
    m_pLooker = gGetLooker();
    // A view without a looker cannot map points or draw, so creation fails.
    if (m_pLooker == nullptr) return -1;
    // The looker gets this window plus a callback that reads the current client rectangle whenever
    // the looker asks for it. A resize needs no separate notice to the looker for the size to be
    // current.
    m_pLooker->SetViewWnd(this, [this] {
        RECT r{0, 0, 0, 0};
        GetClientRect(&r);
        return CRect(r);
    });
    // Text composed by an input method comes as WM_IME_CHAR for the text tool.
    if (QWidget* widget = GetWidget()) widget->setAttribute(Qt::WA_InputMethodEnabled);
    // Cached for the handlers. Several of them fetch the hub again, in case it changed after
    // creation.
    m_pRelayon = gGetRelayon();
    korvel::LogStep("view: register commands");
    // Registered after the looker is attached and the hub is cached.
    RegisterAppCommands();
    RegisterMainCommands();
    korvel::LogStep("view: scanner interface");
    // The scanner's source manager is tied to this window handle. OnDestroy unloads it before the
    // window goes away.
    LoadSourceManager(m_hWnd);
    return 0;
}

// Undoes OnCreate's attachments in reverse: scanner first, then the looker, then the base window.
void CKorvelView::OnDestroy()
{
    // The source's dialog is a child of this window: the source goes first.
    UnloadDSM();
    // Same guard as in the destructor: another window may own the looker by now.
    if (m_pLooker != nullptr && m_pLooker == gGetLooker() && m_pLooker->GetViewWnd() == this)
        m_pLooker->SetViewWnd(nullptr, nullptr);
    CGLView::OnDestroy();
}

// Opens the scanner's source choice. The menu item is enabled only under the conditions checked
// below.
void CKorvelView::OnSelectSource() { SelectSource(); }

// Enabled only while the hub reports a command flag of 0, or there is no hub, and only once the
// source manager is loaded.
void CKorvelView::OnUpdateSelectSource(CCmdUI* pCmdUI)
{
    CRelayon* hub = gGetRelayon();
    pCmdUI->Enable((hub == nullptr || hub->CurCmdFlag() == 0) && IsDSMLoaded());
}

// Starts an acquisition from the chosen source.
void CKorvelView::OnScan() { Acquire(-1); }

// Enabled once a source has been chosen (or found as the default).
void CKorvelView::OnUpdateScan(CCmdUI* pCmdUI)
{
    CRelayon* hub = gGetRelayon();
    pCmdUI->Enable((hub == nullptr || hub->CurCmdFlag() == 0) && IsDSMLoaded() && IsSourceSelected());
}

// Hands a scanned picture to the hub's image-scan command and runs that command. Without the
// command the picture is dropped.
void CKorvelView::OnImage(void* hDib, const TW_IMAGEINFO& info)
{
    CRelayon* hub = gGetRelayon();
    auto* cmd = hub != nullptr ? dynamic_cast<CImageScanCmd*>(hub->GetCmd(korvel::ID_IMAGE_SCAN)) : nullptr;
    // The dynamic_cast yields null when the registered command is not a CImageScanCmd.
    if (cmd == nullptr) return;
    // The picture takes its size from the resolution the scan reports; one
    // pixel a millimetre when it reports none.
    if (cmd->SetBitmap(hDib, info.BitsPerPixel, info.ImageLength, info.ImageWidth))
        cmd->GetBitmap()->SetResolution(Fix32Value(info.XResolution), Fix32Value(info.YResolution));
    // The scan command is run with parameter 0, and TRUE is passed as the third argument.
    hub->RunAppCmd(cmd, 0, TRUE);
}

// Modal: returns only after the user closes the dialog.
void CKorvelView::OnTipOfTheDay()
{
    CAboutboxHelpPrompt dialog(this);
    dialog.DoModal();
}

// Turns a frame's duration into frames per second, truncated and capped. For example, 0.04 s gives
// 25 and 0.3 s gives 3. Zero, negative, NaN or infinite durations return kMaxFrameRate, as does
// any rate at or above it.
int CKorvelView::FrameRateOf(double seconds)
{
    // The negated comparison catches NaN as well as values at or below zero.
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return kMaxFrameRate;
    const double rate = 1.0 / seconds;
    return rate >= kMaxFrameRate ? kMaxFrameRate : static_cast<int>(rate);
}

// Draws the page's grid and then its frame on top. It does nothing when the global settings, the
// work area or the looker is missing.
void CKorvelView::DrawWorkArea(CDC* pDC)
{
    const CQVGlobal* global = gGetQVGlobal();
    CWorkArea* area = CWorkArea::Instance();
    if (global == nullptr || area == nullptr || m_pLooker == nullptr) return;
    // The page rectangle is in world units. The looker maps it to pixels when drawing.
    const BOX2<double> page = area->GetPageSize();
    // Five corners, with the first repeated at the end, so the open polyline closes the frame.
    const double corners[5][2] = {
        {page.xmin, page.ymin}, {page.xmax, page.ymin}, {page.xmax, page.ymax}, {page.xmin, page.ymax}, {page.xmin, page.ymin}};
    // The grid comes first so that the frame line stays visible over it.
    korvel::DrawWorkAreaGrid(pDC, *m_pLooker, *area, global->m_crWorkFrame);
    CPen pen(PS_SOLID, 1, global->m_crWorkFrame);
    // The previous pen is restored afterwards so that the DC goes back to its caller unchanged.
    CPen* old = pDC->SelectObject(&pen);
    m_pLooker->DrawPolyline(corners, 5, pDC);
    pDC->SelectObject(old);
}

// Paints one frame. In 2D it draws the page and the scene through the looker into a memory DC. In
// 3D it only shows the OpenGL area and asks it to repaint.
void CKorvelView::OnDraw(CDC* pDC)
{
    // OnPrint borrows the looker's view rectangle and parameters while it prints, so a screen
    // paint must not run in between.
    if (m_bPrinting) return;
    CLooker* looker = gGetLooker();
    if (looker == nullptr) return;
    // OnSetViewType sets the step to -1 before it starts its animation timer, and painting is
    // skipped while the step is negative.
    if (CMainFrame* frame = MainFrame(); frame != nullptr && frame->m_nAnimStep < 0) return;
    // The looker's rectangle and view box are refreshed, and any clip is cleared, before either
    // path draws.
    looker->UpdateViewRect();
    looker->UpdateViewBox();
    looker->EmptyClipRect();
    // Timed only on the 2D path, where the frame rate is recorded.
    Timer timer;
    timer.start();
    if (CLooker::IsView3D()) {
        // A non-zero 3D offset on the selector is reset and the selection box is recomputed before
        // the 3D frame.
        if (CSelector* selector = gGetSelector(); selector != nullptr && std::fabs(selector->m_d3DOffset) > 0.0001) {
            selector->m_d3DOffset = 0.0;
            selector->CalcBox();
        }
        // The frame itself is drawn by the OpenGL widget when it repaints.
        ShowGLArea(TRUE);
        if (CGLArea* area = FindGLArea()) area->Update();
    } else {
        // Rulers are shown again in 2D, since RenderScene hides them for some 3D view types.
        const CQVGlobal* global = gGetQVGlobal();
        if (global != nullptr && global->m_bShowRulers) SendToFrame(korvel::WM_KV_SHOW_RULERS);
        if (CSelector* selector = gGetSelector()) selector->SetWorkPlane(3, 1);
        // Hides the GL area so that the GDI frame drawn below is visible.
        ShowGLArea(FALSE);
        // Everything goes to an off-screen DC backed by m_frameBitmap, and CQVMemDC presumably
        // copies it to pDC, which keeps partial frames off the screen.
        CQVMemDC memDC(pDC, nullptr, &m_frameBitmap);
        const CRect rect = memDC.GetRect();
        // An empty rectangle, as with a minimised window, draws nothing, and neither the frame
        // rate nor the paint count changes.
        if (!rect.IsRectEmpty()) {
            CDC* dc = memDC.DrawingDC();
            // Clips to the memory DC's rectangle while drawing, and clears the clip again
            // afterwards.
            looker->SetClipRect(rect);
            DrawWorkArea(dc);
            if (CKorvelDoc* doc = GetDocument()) doc->DrawSceneGDI(dc);
            looker->EmptyClipRect();
            timer.stop();
            // Measures the work area and the scene drawing together.
            m_nFrameRate = FrameRateOf(timer.getElapsedTimeInSec());
            ++m_nPaints;
            HideViewBtn();
        }
    }
    // The design centre pane is told of each redraw in both 2D and 3D.
    if (CDesignCentral* pane = gGetPaneDCenter()) pane->OnViewRedraw(pDC);
}

// Called by PaintGL with each 3D frame. It updates the rulers for the camera's view type and lets
// the document draw with the given mode.
void CKorvelView::RenderScene(COpenGLDC* pDC, int mode)
{
    const CQVGlobal* global = gGetQVGlobal();
    if (global != nullptr && global->m_bShowRulers) {
        const int type = pDC->GetCamera().m_nViewType;
        // ViewTypeOf gives 7 for isometric, and 0 is the value no view id maps to. Rulers are
        // hidden for those two types and shown for the others.
        SendToFrame(type != 0 && type != 7 ? korvel::WM_KV_SHOW_RULERS : korvel::WM_KV_HIDE_RULERS);
    }
    if (CKorvelDoc* doc = GetDocument()) doc->DrawSceneGL(pDC, mode);
}

// Hides the OpenGL area, or shows it and creates it on first use. Creation wires the area's resize
// and paint callbacks to this view.
void CKorvelView::ShowGLArea(BOOL bShow)
{
    if (!bShow) {
        // Hiding never creates the area. When it does not exist yet, there is nothing to hide.
        if (CGLArea* area = FindGLArea(); area != nullptr && area->IsVisible()) area->Show(FALSE);
        return;
    }
    CGLArea* area = FindGLArea();
    // The first show creates the area and connects its callbacks, so later calls only toggle
    // visibility.
    if (area == nullptr) {
        area = GetGLArea();
        if (area == nullptr) return;
        CGLArea::Callbacks callbacks;
        // The size reported by the area is stored and read by PaintGL for the viewport and the
        // projection.
        callbacks.resize = [this](int w, int h) { m_nGLWidth = w, m_nGLHeight = h; };
        callbacks.paint = [this] { PaintGL(); };
        area->SetCallbacks(std::move(callbacks));
        RECT r{0, 0, 0, 0};
        GetClientRect(&r);
        // The new area is sized to the client rectangle at once, so its first frame has the view's
        // size.
        area->Resize(r.right - r.left, r.bottom - r.top);
    }
    // Showing an area that is already visible is skipped.
    if (!area->IsVisible()) area->Show(TRUE);
}

// One 3D frame: the camera's parallel projection, the page of the work area,
// then the scene.
void CKorvelView::PaintGL()
{
    // Without global settings the background falls back to black.
    const CQVGlobal* global = gGetQVGlobal();
    const COLORREF background = global != nullptr ? global->m_crBackground : RGB(0, 0, 0);
    // A zero size before the first resize is raised to 1, so the viewport and the projection stay
    // valid.
    const int w = std::max(m_nGLWidth, 1), h = std::max(m_nGLHeight, 1);
    // Capabilities are queried before any GL state is set for this frame.
    m_glDC.InitCaps();
    glViewport(0, 0, w, h);
    glClearColor(GetRValue(background) / 255.0f, GetGValue(background) / 255.0f, GetBValue(background) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GCamera& camera = m_glDC.GetCamera();
    // A camera scale that is zero, negative, NaN or infinite is replaced by 1, which means one
    // pixel per world unit.
    const double scale = camera.m_fScale > 0.0f && std::isfinite(camera.m_fScale) ? camera.m_fScale : 1.0;
    const double dx = camera.m_eye[0] - camera.m_ref[0], dy = camera.m_eye[1] - camera.m_ref[1],
                 dz = camera.m_eye[2] - camera.m_ref[2];
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The depth range runs symmetrically to distance + 1e5 on both sides, so the scene stays
    // within the near and far planes however far the eye is from the reference point.
    const double depth = distance + 1e5;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Parallel projection in world units. For example, w = 800 and scale = 4 give x from -100 to
    // 100.
    glOrtho(-0.5 * w / scale, 0.5 * w / scale, -0.5 * h / scale, 0.5 * h / scale, -depth, depth);
    glMatrixMode(GL_MODELVIEW);
    double view[16];
    // The model-view matrix comes from LookAt on the camera's eye, reference and up vectors.
    LookAt(camera.m_eye, camera.m_ref, camera.m_up, view);
    glLoadMatrixd(view);
    // With lighting off, the glColor calls for the page frame and the scene take effect directly.
    glDisable(GL_LIGHTING);
    // The page frame is drawn in the z = 0 plane, in the same colour as the 2D frame.
    if (CWorkArea* area = CWorkArea::Instance(); area != nullptr && global != nullptr) {
        const BOX2<double> page = area->GetPageSize();
        GLColor(global->m_crWorkFrame);
        glBegin(GL_LINE_LOOP);
        glVertex3d(page.xmin, page.ymin, 0.0);
        glVertex3d(page.xmax, page.ymin, 0.0);
        glVertex3d(page.xmax, page.ymax, 0.0);
        glVertex3d(page.xmin, page.ymax, 0.0);
        glEnd();
    }
    const CLooker* looker = gGetLooker();
    // The document draws with mode 3 while the looker animates the view, and 0 otherwise.
    RenderScene(&m_glDC, looker != nullptr && looker->IsAnimateView() ? 3 : 0);
}

// Fits the page into the window the first time, and again after each resize for as long as the
// user has not zoomed or panned. The view is compared exactly with the scale and origin recorded
// at the last fit.
void CKorvelView::FitPageWhileUntouched()
{
    // Nothing happens without a looker.
    if (m_pLooker == nullptr) return;
    if (m_bPageFitted) {
        double org[2];
        m_pLooker->GetOrgPoint(org);
        // The user has changed the view since: it stays.
        if (m_pLooker->GetScale() != m_fitScale || org[0] != m_fitOrg[0] || org[1] != m_fitOrg[1]) return;
    }
    // The view rectangle is read fresh, since this runs from OnSize.
    m_pLooker->UpdateViewRect();
    // An empty window, as happens before the first real size, does not set m_bPageFitted, so a
    // later resize tries again.
    if (m_pLooker->GetViewRect().IsRectEmpty()) return;
    BOX2<double> page = CWorkArea::Instance()->GetPageSize();
    // A margin around the page, so that its frame is not on the window's edge.
    const double margin = 0.05 * std::max(page.xmax - page.xmin, page.ymax - page.ymin);
    page.xmin -= margin, page.ymin -= margin, page.xmax += margin, page.ymax += margin;
    // A failed ZoomBox leaves the flag false, so the next resize fits again.
    m_bPageFitted = m_pLooker->ZoomBox(page) != FALSE;
    // Recorded so that the next call can tell whether the user has changed the view since.
    m_fitScale = m_pLooker->GetScale();
    m_pLooker->GetOrgPoint(m_fitOrg);
}

// Order matters: the base resize comes first, then the 2D scroll bars, then the looker's rectangle
// and box, then the page fit, and finally the hub.
void CKorvelView::OnSize(UINT nType, int cx, int cy)
{
    CGLView::OnSize(nType, cx, cy);
    // Before the work area exists, only the base resize takes place.
    if (CWorkArea::Instance() == nullptr) return;
    if (CLooker::IsView2D()) CWorkArea::Instance()->SetScrollInfo();
    if (m_pLooker != nullptr) {
        m_pLooker->UpdateViewRect();
        m_pLooker->UpdateViewBox();
    }
    FitPageWhileUntouched();
    // The hub is told last, after the view has its new geometry.
    if (m_pRelayon != nullptr) m_pRelayon->OnSize(nType, cx, cy);
}

// Toggles between 2D and 3D. Entering 3D needs a main command with the 3D style. Leaving 3D is
// refused while the running command lacks the allow-2D style.
void CKorvelView::OnView3D()
{
    m_pRelayon = gGetRelayon();
    if (m_pRelayon == nullptr) return;
    CCommand* mainCmd = m_pRelayon->GetCurMainCmd();
    // The same condition enables the menu item in OnUpdateView3D.
    if (mainCmd == nullptr || (mainCmd->m_nStyle & kCmdStyle3D) == 0) return;
    if (CLooker::IsView2D()) {
        GCamera& camera = m_glDC.GetCamera();
        // A camera whose eye and reference are both at 0,0 in x and y is treated as never placed.
        const bool unplaced = camera.m_eye[0] == 0.0 && camera.m_eye[1] == 0.0 && camera.m_ref[0] == 0.0 &&
                              camera.m_ref[1] == 0.0;
        if (unplaced && m_pLooker != nullptr) {
            CViewPara para;
            m_pLooker->GetViewPara(&para);
            // The view's origin is the world point at its centre, exactly also when
            // the centre falls between two pixels (a view of odd width or height).
            const double world[2] = {para.m_org[0], para.m_org[1]};
            // Eye and reference are placed over the 2D view's centre, at the 2D scale, so the
            // first 3D frame shows the same area. Once the camera has been placed, later switches
            // keep it as it is.
            camera.m_eye[0] = world[0], camera.m_eye[1] = world[1];
            camera.m_ref[0] = world[0], camera.m_ref[1] = world[1];
            camera.m_fScale = static_cast<float>(m_pLooker->GetScale());
        }
        // The switch itself; the paint after the invalidation shows the GL area.
        CLooker::SetView3D();
        Invalidate(TRUE);
        return;
    }
    CCommand* running = m_pRelayon->GetCurCmd();
    // With no running command, leaving 3D is always allowed.
    if (running != nullptr && (running->m_nStyle & kCmdStyleAllow2D) == 0) return;
    const CQVGlobal* global = gGetQVGlobal();
    // Rulers are shown again before the view goes back to 2D.
    if (global != nullptr && global->m_bShowRulers) SendToFrame(korvel::WM_KV_SHOW_RULERS);
    CLooker::SetView2D();
    // The 2D view has no z: its pane is cleared now, not at the next move over the view.
    if (CMainFrame* frame = MainFrame(); frame != nullptr && frame->GetStatusBar().GetSafeHwnd() != nullptr)
        frame->GetStatusBar().SetPaneText(3, L"", TRUE);
    Invalidate(TRUE);
}

// Toggles filling for the selection. When the text main command is active, it gets the request
// instead.
void CKorvelView::OnFillDisplay()
{
    CSelector* selector = gGetSelector();
    // Nothing is done with an empty selection or no selector.
    if (selector == nullptr || selector->GetSize() < 1) return;
    m_pRelayon = gGetRelayon();
    if (m_pRelayon != nullptr) {
        // Only a text main command whose host type is text takes the request.
        if (auto* text = dynamic_cast<CTextMainCmd*>(m_pRelayon->GetCurMainCmd());
            text != nullptr && text->HostType() == kHostText) {
            text->OnFill();
            return;
        }
    }
    // Each selected entity is toggled on its own, so a mixed selection stays mixed, each entity
    // inverted. Only entities whose base type has a bit in common with the mask 0xE change.
    for (int i = 0; i < selector->GetSize(); ++i) {
        CDbEntity* entity = selector->GetEntity(i);
        if (entity != nullptr && (entity->GetBaseType() & 0xE) != 0) entity->SetFill(!entity->IsFill());
    }
    Invalidate(TRUE);
}

// The preview path hides the tab tool bar and prepares as usual. Real printing swaps in
// CQvPrintDialog, seeded with the stored settings and saved back afterwards.
BOOL CKorvelView::OnPreparePrinting(CPrintInfo* pInfo)
{
    if (pInfo == nullptr) return FALSE;
    if (pInfo->m_bPreview) {
        if (CMainFrame* frame = MainFrame()) {
            // Hides the drag bars and the tab tool bar while the preview is shown.
            // OnEndPrintPreview refreshes the plug-ins' bars when the preview ends.
            frame->GetTabToolBar().HideAllDragTBar();
            frame->ShowPane(&frame->GetTabToolBar(), FALSE, FALSE, FALSE);
        }
        return DoPreparePrinting(pInfo);
    }
    // The framework's default dialog is deleted and replaced. The new dialog is left in m_pPD,
    // where the print info holds it from now on.
    delete pInfo->m_pPD;
    auto* dialog = new CQvPrintDialog(FALSE, PD_RETURNDC | PD_ENABLEPRINTTEMPLATE | PD_USEDEVMODECOPIESANDCOLLATE, nullptr);
    pInfo->m_pPD = dialog;
    dialog->SetSettings(m_print);
    // DoPreparePrinting shows the dialog and fails on cancel.
    const BOOL result = DoPreparePrinting(pInfo);
    if (result) {
        m_print = dialog->GetSettings();
    } else if (dialog->m_bPreview) {
        m_print = dialog->GetSettings();
        if (CFrameWnd* frame = gGetMainFrame()) frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
    }
    return result;
}

// Sets the page count. It is 1 when the scale mode is 0 or no database exists. Otherwise the
// page's size is spread over the printable area.
void CKorvelView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    if (gGetQVGlobal() == nullptr || pDC == nullptr || pInfo == nullptr) return;
    // Device pixels and pixels per inch. PrintableMillimetres turns these into the printable width
    // and height in millimetres.
    const CPrintPage page{pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES), pDC->GetDeviceCaps(LOGPIXELSX),
                          pDC->GetDeviceCaps(LOGPIXELSY)};
    int pageW = 0, pageH = 0;
    PrintableMillimetres(page, pageW, pageH);
    int pages = 1;
    if (m_print.nScaleMode != 0 && CDBase::IsLiving()) {
        const BOX2<double> box = CWorkArea::Instance()->GetPageSize();
        pages = CountPrintPages(m_print, box.xmax - box.xmin, box.ymax - box.ymin, pageW, pageH);
    }
    // The print dialog's page range and the print loop use this maximum.
    pInfo->SetMaxPage(static_cast<UINT>(pages));
}

// Prints one page by borrowing the screen looker. It saves its rectangle and parameters, lays out
// the current page, draws every entity and then restores the screen view.
void CKorvelView::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    CLooker* looker = gGetLooker();
    if (pDC == nullptr || pInfo == nullptr || looker == nullptr || !CDBase::IsLiving()) return;
    CDBase* db = CDBase::Instance();
    // An empty database prints a blank page. The looker is not touched and the flag is not raised.
    if (db->GetCount() < 1) return;
    // Raised while the looker shows the printed page, so OnDraw skips screen paints until it is
    // restored.
    m_bPrinting = 1;
    const CRect viewRect = looker->GetViewRect();
    CViewPara saved;
    looker->GetViewPara(&saved);
    looker->SetViewRect(CRect(pInfo->m_rectDraw));
    const BOX2<double> box = CWorkArea::Instance()->GetPageSize();
    const CPrintPage page{pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES), pDC->GetDeviceCaps(LOGPIXELSX),
                          pDC->GetDeviceCaps(LOGPIXELSY)};
    // PrintPageLayout sets the looker's scale and origin for page m_nCurPage of the layout that
    // OnBeginPrinting counted.
    PrintPageLayout(looker, m_print, box.xmin, box.ymin, box.xmax, box.ymax, page, static_cast<int>(pInfo->m_nCurPage));
    looker->UpdateViewBox();
    db->DrawAllEx(pDC, 0);
    // The rectangle, the parameters and the view box are restored in that order, so the next
    // screen paint sees the view as before.
    looker->SetViewRect(viewRect);
    looker->SetViewPara(saved);
    looker->UpdateViewBox();
    m_bPrinting = 0;
}

// The base class ends the preview, and then each plug-in refreshes its tool bar.
void CKorvelView::OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CPreviewView* pView)
{
    // Leaving the preview mode shows the frame's current bar set again
    // (CMainFrame::OnSetPreviewMode); the plug-ins refresh their bars.
    CView::OnEndPrintPreview(pDC, pInfo, point, pView);
    if (CPlugInApp* app = GetPlugInApp()) app->UpdateToolBar();
}

// Runs the settings sheet.
void CKorvelView::OnSystemSet() { korvel::RunSettingsSheet(); }

// Enabled only while no command is running, or when there is no hub at all.
void CKorvelView::OnUpdateSystemSet(CCmdUI* pCmdUI)
{
    CRelayon* hub = gGetRelayon();
    pCmdUI->Enable(hub == nullptr || hub->GetCurCmd() == nullptr);
}

// The state object must outlive this call. If DoPrintPreview fails, it is freed on return and an
// error box is shown. On success the view keeps it.
void CKorvelView::OnFilePrintPreview()
{
    auto state = std::make_unique<CPrintPreviewState>();
    if (!DoPrintPreview(AFX_IDD_PREVIEW_TOOLBAR, this, RUNTIME_CLASS(CQvPreviewView), state.get())) {
        AfxMessageBox(AFX_IDP_COMMAND_FAILURE);
        return;
    }
    // The preview window keeps the state while it is shown.
    m_pPreviewState = std::move(state);
}

// ---------------------------------------------------------------------------
// Mouse, wheel, keys and scrolling

Position CKorvelView::PositionOf(CPoint point) const
{
    // The pixel point is kept in the position alongside its world coordinates.
    Position pos;
    pos.m_ptScreen = point;
    if (CLooker::IsView3D()) {
        double world[3];
        // In 3D the pixel is projected onto the camera's plane, which gives x, y and z. In 2D the
        // looker fills in x and y only.
        m_glDC.GetCamera().get_plane_point(point.x, point.y, world);
        pos.x = world[0], pos.y = world[1], pos.z = world[2];
    } else if (m_pLooker != nullptr) {
        m_pLooker->ScreentoWorld(point, pos);
    }
    return pos;
}

void CKorvelView::Locate(CPoint point)
{
    // Every mouse handler calls this before forwarding, so m_posLast, which the wheel zoom also
    // uses, follows the latest mouse event.
    m_ptLast = point;
    m_posLast = PositionOf(point);
}

// Called at the start of the left- and right-button handlers.
void CKorvelView::HideDragBar()
{
    // The tab tool bar's drag bar is hidden by any click in the work area.
    if (CMainFrame* frame = MainFrame(); frame != nullptr && frame->GetTabToolBar().GetSafeHwnd() != nullptr)
        frame->GetTabToolBar().HideDragTBar(0);
}

// Called after a left or right button press so that the pane reflects what the hub did.
void CKorvelView::UpdateDesignCentre()
{
    if (CDesignCentral* pane = gGetPaneDCenter()) pane->UpdateState();
}

// Order: hide the drag bar, locate, let the hub act, refresh the design centre, then apply default
// processing.
void CKorvelView::OnLButtonDown(UINT nFlags, CPoint point)
{
    HideDragBar();
    if (m_pLooker == nullptr) return;
    Locate(point);
    if (m_pRelayon != nullptr) m_pRelayon->OnLButtonDown(nFlags, m_posLast);
    UpdateDesignCentre();
    Default();
}

void CKorvelView::OnLButtonUp(UINT nFlags, CPoint point)
{
    // The hub is fetched again, because a command started by the press may have changed it.
    m_pRelayon = gGetRelayon();
    if (m_pLooker == nullptr || m_pRelayon == nullptr) return;
    Locate(point);
    m_pRelayon->OnLButtonUp(nFlags, m_posLast);
    Default();
}

void CKorvelView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (m_pLooker == nullptr) return;
    CRelayon* hub = gGetRelayon();
    // Applies only in select mode, with no running command and an existing but empty database.
    if (hub != nullptr && hub->GetCurCmd() == nullptr && hub->GetCurMainCmd() != nullptr &&
        hub->GetCurMainCmd()->HostType() == kHostSelect && CDBase::IsLiving() && CDBase::Instance()->GetCount() == 0) {
        // A double click on an empty drawing opens a document instead.
        if (CKorvelDoc* doc = GetDocument()) doc->OnFileOpen();
        return;
    }
    Locate(point);
    if (hub != nullptr) hub->OnLButtonDblClk(nFlags, m_posLast);
    Default();
}

void CKorvelView::OnMButtonDown(UINT nFlags, CPoint point)
{
    // Fetched fresh, since the pan command is started through it.
    m_pRelayon = gGetRelayon();
    if (m_pLooker == nullptr || m_pRelayon == nullptr) return;
    // The middle button pans during any command; releasing it ends the pan.
    if (CCommand* pan = m_pRelayon->GetCmd(korvel::ID_VIEW_PAN)) m_pRelayon->RunAppCmd(pan, 1, TRUE);
    Locate(point);
    m_pRelayon->OnMButtonDown(nFlags, m_posLast);
    Default();
}

void CKorvelView::OnMButtonUp(UINT nFlags, CPoint point)
{
    if (m_pLooker == nullptr) return;
    Locate(point);
    if (CRelayon* hub = gGetRelayon()) hub->OnMButtonUp(nFlags, m_posLast);
    Default();
}

// Runs the view-all command. With Ctrl held, it first stores the clicked world point as
// m_posCentre and runs with parameter 1. Otherwise it runs with parameter 0.
void CKorvelView::OnMButtonDblClk(UINT nFlags, CPoint point)
{
    CRelayon* hub = gGetRelayon();
    auto* all = hub != nullptr ? dynamic_cast<CViewAllCmd*>(hub->GetCmd(korvel::ID_VIEW_ALL)) : nullptr;
    if (all == nullptr || m_pLooker == nullptr) return;
    if (nFlags & MK_CONTROL) {
        all->m_posCentre = PositionOf(point);
        hub->RunAppCmd(all, 1, TRUE);
    } else {
        hub->RunAppCmd(all, 0, TRUE);
    }
}

// Writes the last world position to the status bar, converted by MM2CUR. Millimetres get three
// decimals and other units four, so 12.3456 mm shows as "x 12.346".
void CKorvelView::ShowCursorPosition(CPoint point)
{
    CMainFrame* frame = MainFrame();
    const CQVGlobal* global = gGetQVGlobal();
    // Coordinates are shown only while the hub's m_bShowCoord is set.
    if (frame == nullptr || global == nullptr || !m_pRelayon->m_bShowCoord) return;
    const bool mm = global->m_nUnit == kUnitMillimetre;
    CQVStatusBar& bar = frame->GetStatusBar();
    if (bar.GetSafeHwnd() != nullptr) {
        CString text;
        text.Format(mm ? L"x %0.3f" : L"x %0.4f", MM2CUR(m_posLast.x));
        bar.SetPaneText(1, text, TRUE);
        text.Format(mm ? L"y %0.3f" : L"y %0.4f", MM2CUR(m_posLast.y));
        bar.SetPaneText(2, text, TRUE);
        // Pane 3 shows z only in 3D and is emptied in 2D.
        if (CLooker::IsView3D()) {
            text.Format(mm ? L"z %0.3f" : L"z %0.4f", MM2CUR(m_posLast.z));
            bar.SetPaneText(3, text, TRUE);
        } else {
            bar.SetPaneText(3, L"", TRUE);
        }
    }
    CQVHorRulerBar& horz = frame->GetHorzRuler();
    // The horizontal ruler's marker is shifted by its m_nOffset, while the vertical one uses the y
    // pixel as it is.
    if (horz.GetSafeHwnd() != nullptr && horz.IsWindowEnabled()) horz.DrawMouse(point.x + horz.m_nOffset);
    CQVVertRulerBar& vert = frame->GetVertRuler();
    if (vert.GetSafeHwnd() != nullptr && vert.IsWindowEnabled()) vert.DrawMouse(point.y);
}

// Locate runs first, so that the status bar and the hub both see the new position.
void CKorvelView::OnMouseMove(UINT nFlags, CPoint point)
{
    m_pRelayon = gGetRelayon();
    // Without the global settings nothing happens, since the status bar formatting reads them.
    if (m_pLooker == nullptr || m_pRelayon == nullptr || gGetQVGlobal() == nullptr) return;
    Locate(point);
    ShowCursorPosition(point);
    m_pRelayon->OnMouseMove(nFlags, m_posLast);
    Default();
}

void CKorvelView::OnRButtonDown(UINT nFlags, CPoint point)
{
    HideDragBar();
    if (m_pLooker == nullptr) return;
    Locate(point);
    if (CRelayon* hub = gGetRelayon()) hub->OnRButtonDown(nFlags, m_posLast);
    UpdateDesignCentre();
    Default();
}

// Unlike the other button handlers, this one skips default processing after the hub.
void CKorvelView::OnRButtonUp(UINT nFlags, CPoint point)
{
    HideDragBar();
    if (m_pLooker == nullptr) return;
    Locate(point);
    if (CRelayon* hub = gGetRelayon()) hub->OnRButtonUp(nFlags, m_posLast);
}

void CKorvelView::OnRButtonDblClk(UINT nFlags, CPoint point)
{
    if (m_pLooker == nullptr) return;
    Locate(point);
    if (CRelayon* hub = gGetRelayon()) hub->OnRButtonDblClk(nFlags, m_posLast);
    Default();
}

// The hub may take the wheel first. If it does not, 2D shifts the view with Shift or Ctrl or else
// zooms by kWheelFactor, and 3D zooms the GL camera.
BOOL CKorvelView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    m_pRelayon = gGetRelayon();
    if (m_pLooker == nullptr || m_pRelayon == nullptr) return FALSE;
    CPoint client = pt;
    // Wheel points come in screen coordinates and are converted to client coordinates before
    // PositionOf.
    ScreenToClient(&client);
    Position pos = PositionOf(client);
    // A non-zero result from the hub means the wheel was used, and the view is left as it is.
    if (m_pRelayon->OnMouseWheel(nFlags, zDelta, pos) != 0) return static_cast<BOOL>(Default());
    if (CLooker::IsView2D()) {
        CCommand* running = m_pRelayon->GetCurCmd();
        // A running command is paused while the view changes and resumed below.
        if (running != nullptr) running->Sleep();
        // Pushed so that the previous-view command can return to this view.
        m_pLooker->PushViewPara();
        if (nFlags & MK_SHIFT) {
            const BOX2<double> box = m_pLooker->GetViewBox();
            // A notch pans by a tenth of the view width. Example: a width of 500 moves 50 units,
            // and a negative delta moves -50.
            float d = static_cast<float>(std::fabs(box.xmax - box.xmin) / 10.0);
            if (zDelta < 0) d = -d;
            m_pLooker->MoveView(d, 0.0);
        } else if (nFlags & MK_CONTROL) {
            const BOX2<double> box = m_pLooker->GetViewBox();
            float d = static_cast<float>(std::fabs(box.ymax - box.ymin) / 10.0);
            if (zDelta < 0) d = -d;
            m_pLooker->MoveView(0.0, d);
        } else {
            const double s = m_pLooker->GetScale();
            // Towards the user enlarges, about the last mouse position.
            m_pLooker->SetScale(zDelta < 0 ? s * kWheelFactor : s / kWheelFactor, m_posLast);
        }
        Invalidate(TRUE);
        // Resumed only if the command paused above is still the current one.
        if (running != nullptr && running == m_pRelayon->GetCurCmd()) running->WakeUp();
    } else {
        // The 3D camera is pushed, so the previous-view command can undo the zoom.
        m_glDC.PushViewPara();
        Zoom(zDelta < 0 ? 1.1f : 0.9f);
    }
    return static_cast<BOOL>(Default());
}

void CKorvelView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_pLooker == nullptr) return;
    if (nChar == VK_PRIOR) {
        if (CLooker::IsView2D()) {
            // Page Up scales by kPageZoom. A result below 1e-6 is reset to 1, so repeated presses
            // cannot drive the scale to zero.
            float s = static_cast<float>(m_pLooker->GetScale()) * kPageZoom;
            if (s < 1e-6f) s = 1.0f;
            m_pLooker->SetScale(s);
            Invalidate(TRUE);
        } else {
            Zoom(0.9f);
        }
    } else if (nChar == VK_NEXT) {
        if (CLooker::IsView2D()) {
            // Page Down divides by the same factor, so one Page Up followed by one Page Down gives
            // back the scale.
            m_pLooker->SetScale(static_cast<float>(m_pLooker->GetScale()) / kPageZoom);
            Invalidate(TRUE);
        } else {
            Zoom(1.1f);
        }
    } else {
        // Any other key goes to the hub. The flags passed to the base handler are then cleared.
        if (CRelayon* hub = gGetRelayon()) hub->OnKeyDown(nChar, nRepCnt, 0);
        nFlags = 0;
    }
    CGLView::OnKeyDown(nChar, nRepCnt, nFlags);
}

// While a text main command is active it takes each printable character directly, with a repeat
// count of 1. Otherwise the hub gets the character, followed by default processing.
void CKorvelView::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    CRelayon* hub = gGetRelayon();
    CCommand* mainCmd = hub != nullptr ? hub->GetCurMainCmd() : nullptr;
    if (mainCmd != nullptr && mainCmd->HostType() == kHostText) {
        // Control characters are dropped for the text tool and never reach the hub.
        if (std::iswcntrl(static_cast<wint_t>(nChar))) return;
        // Characters arrive whole (input methods included), so no byte halves
        // are kept for pairing here.
        m_nPendingBytes = 0;
        mainCmd->OnChar(nChar, 1, 0);
        return;
    }
    m_nPendingBytes = 0;
    if (hub != nullptr) hub->OnChar(nChar, nRepCnt, nFlags);
    Default();
}

// Pans the view vertically by scroll bar steps sized from the current view box, and then moves the
// bar's thumb to match.
void CKorvelView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    CRelayon* hub = gGetRelayon();
    auto* pan = hub != nullptr ? dynamic_cast<CViewPanCmd*>(hub->GetCmd(korvel::ID_VIEW_PAN)) : nullptr;
    if (m_pLooker == nullptr || pan == nullptr) return;
    BOX3<double> box;
    m_pLooker->GetViewBox3D(&box);
    const double dx = std::fabs(box.xmax - box.xmin), dy = std::fabs(box.ymax - box.ymin),
                 dz = std::fabs(box.zmax - box.zmin);
    // Example: a 400 × 300 view gives d = 300, so a line step is 75 and a page step 150. In 3D, a
    // box flat in x or y takes the smaller of the other two sizes.
    double d = std::min(dx, dy);
    if (CLooker::IsView3D()) {
        if (dx < 0.0001) d = std::min(dy, dz);
        else if (dy < 0.0001) d = std::min(dx, dz);
    }
    const float line = static_cast<float>(0.25 * d), page = static_cast<float>(0.5 * d);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    GetScrollInfo(SB_VERT, &info, SIF_ALL);
    const int pos = info.nPos, lo = info.nMin, hi = info.nMax;
    int newPos = pos;
    double move = 0.0;
    switch (nSBCode) {
    case SB_LINEUP:
        // Line steps stop at the limits. At a limit the move is 0, so the view does not pan.
        newPos = pos - line > lo ? static_cast<int>(pos - line) : lo;
        move = pos == lo ? 0.0 : -line;
        break;
    case SB_LINEDOWN:
        newPos = pos + line < hi ? static_cast<int>(pos + line) : hi;
        move = pos == hi ? 0.0 : line;
        break;
    case SB_PAGEUP:
        newPos = pos - page > lo ? static_cast<int>(pos - page) : lo;
        move = -page;
        break;
    case SB_PAGEDOWN:
        newPos = pos + page < hi ? static_cast<int>(pos + page) : hi;
        move = page;
        break;
    case SB_THUMBPOSITION:
        newPos = static_cast<int>(nPos);
        // The view pans by the distance the thumb was dragged.
        move = static_cast<double>(newPos) - pos;
        break;
    case SB_TOP:
        newPos = lo;
        move = static_cast<double>(lo) - pos;
        break;
    case SB_BOTTOM:
        newPos = hi;
        move = static_cast<double>(hi) - pos;
        break;
    default:
        return;  // thumb tracking and the end of scrolling move nothing
    }
    // Nothing pans when the move is 0 or when the new position falls outside the bar's range.
    if (move == 0.0 || newPos < lo || newPos > hi) return;
    if (CLooker::IsView2D()) pan->Pan2D(0.0, move);
    else pan->Pan3D(0.0, move);
    info.nPos = newPos;
    info.fMask = SIF_POS;
    // Only the position is written back, so the range the work area set stays as it was.
    SetScrollInfo(SB_VERT, &info, TRUE);
}

// Returning FALSE leaves the background alone, since OnDraw covers the client area from its memory
// DC.
BOOL CKorvelView::OnEraseBkgnd(CDC*) { return FALSE; }

// Cancels any running command, then makes select the main command unless it already is.
void CKorvelView::EnterSelectMode()
{
    CRelayon* hub = gGetRelayon();
    if (hub == nullptr) return;
    if (hub->GetCurCmd() != nullptr) hub->CancelCurCmd();
    CCommand* current = hub->GetCurMainCmd();
    if (current == nullptr || current->GetID() != korvel::ID_MAIN_SELECT) hub->RunMainCmd(korvel::ID_MAIN_SELECT);
}

// Escape backs out one level per press. It first leaves any non-select main command, then cancels
// a running command, and finally clears the selection.
void CKorvelView::OnEscape()
{
    CRelayon* hub = gGetRelayon();
    if (hub == nullptr || hub->GetCurMainCmd() == nullptr) return;
    if (hub->GetCurMainCmd()->GetID() != korvel::ID_MAIN_SELECT) {
        EnterSelectMode();
    } else if (hub->GetCurCmd() != nullptr) {
        hub->CancelCurCmd();
    } else if (CSelector* selector = gGetSelector(); selector != nullptr && !selector->IsEmpty()) {
        selector->ClearAll();
        Invalidate(TRUE);
    }
}

// Toggles node editing: it enters node mode, or returns to select mode when already in it. It then
// cancels whatever command is current, in both cases.
void CKorvelView::OnNodeEdit()
{
    m_pRelayon = gGetRelayon();
    if (m_pRelayon == nullptr || m_pRelayon->GetCurMainCmd() == nullptr) return;
    if (m_pRelayon->GetCurMainCmd()->GetID() != korvel::ID_MAIN_NODE) m_pRelayon->RunMainCmd(korvel::ID_MAIN_NODE);
    else EnterSelectMode();
    m_pRelayon->CancelCurCmd();
}

LRESULT CKorvelView::OnAddGuideLine(WPARAM, LPARAM) { return AddGuideLine(CDbAidLine::kHorizontal); }

LRESULT CKorvelView::OnAddVertGuideLine(WPARAM, LPARAM) { return AddGuideLine(CDbAidLine::kVertical); }

// Adds a guide line at the point the ruler stored. It returns 1 when the request was taken, or
// blocked by a running command, and 0 when the hub or the settings are missing.
LRESULT CKorvelView::AddGuideLine(int orientation)
{
    CRelayon* hub = gGetRelayon();
    if (hub == nullptr) return 0;
    // No line is added while a command runs, but 1 is still returned.
    if (hub->GetCurCmd() != nullptr) return 1;
    const CQVGlobal* global = gGetQVGlobal();
    if (global == nullptr) return 0;
    // The ruler filled the guide-line point: x for a vertical line, y for a horizontal one.
    const double at = orientation == CDbAidLine::kVertical ? global->m_ptGuide[0] : global->m_ptGuide[1];
    // With nothrow, a failed allocation yields null. No line is added then, but the view is still
    // invalidated and 1 returned.
    auto* line = new (std::nothrow) CDbAidLine(at, orientation);
    if (line != nullptr) {
        // A new line starts with the database's current guide-line visibility.
        line->SetVisible(CDBase::Instance()->GetDbAidLineVisible());
        auto* action = new CAction(1, AfxLoadString(kGuideLineActionName));
        action->AddNewEnt(line);
        // The line enters the drawing through an action in the undo manager, so undo can remove it
        // again.
        qvInsertActionIntoManager(action, 0);
    }
    Invalidate(TRUE);
    return 1;
}

void CKorvelView::OnGuideLines()
{
    CDBase* db = CDBase::Instance();
    // Flips the visibility of every guide line in the database, and then clears the selection.
    db->SetDbAidLineVisible(db->GetDbAidLineVisible() ? FALSE : TRUE);
    qvClearSelSet();
    Invalidate(TRUE);
}

void CKorvelView::OnUpdateGuideLines(CCmdUI* pCmdUI)
{
    // Unchecked when no database exists.
    pCmdUI->SetCheck(CDBase::IsLiving() && CDBase::Instance()->GetDbAidLineVisible() ? 1 : 0);
}

// Maps each pane command to the tool bar id passed to GetToolBar. Any other id gives 0.
UINT CKorvelView::PaneBarOf(UINT nID)
{
    switch (nID) {
        case korvel::ID_PANE_ALIGNBAR: return 393;
        case korvel::ID_PANE_EDITBAR: return 607;
        case korvel::ID_PANE_DRAWBAR: return 604;
        case korvel::ID_PANE_TRANSFORMBAR: return 608;
        default: return 0;
    }
}

void CKorvelView::OnToolBarPane(UINT nID)
{
    // Select mode is entered first, whether or not the bar is found.
    EnterSelectMode();
    CMainFrame* frame = MainFrame();
    CMFCToolBar* bar = frame != nullptr ? frame->GetToolBar(PaneBarOf(nID)) : nullptr;
    if (bar == nullptr || bar->GetSafeHwnd() == nullptr) return;
    // Flips the bar's current visibility.
    frame->ShowPane(bar, bar->IsVisible() ? FALSE : TRUE, FALSE, TRUE);
}

void CKorvelView::OnUpdateToolBarPane(CCmdUI* pCmdUI)
{
    const CRelayon* hub = gGetRelayon();
    CMainFrame* frame = MainFrame();
    const CMFCToolBar* bar = frame != nullptr ? frame->GetToolBar(PaneBarOf(pCmdUI->m_nID)) : nullptr;
    // The item is checked only while select is the main command and the bar exists and is visible.
    const bool checked = hub != nullptr && bar != nullptr && bar->GetSafeHwnd() != nullptr &&
                         hub->GetCurMainCmd() != nullptr && hub->GetCurMainCmd()->GetID() == korvel::ID_MAIN_SELECT &&
                         bar->IsVisible();
    pCmdUI->SetCheck(checked ? 1 : 0);
}

// Help follows the current state. The running command may handle F1 or gets its own help context.
// Otherwise a non-select main command gets context help by its id, and every other case shows the
// default topic.
void CKorvelView::OnHelp()
{
    CRelayon* hub = gGetRelayon();
    if (hub == nullptr) {
        HtmlHelp(this, HH_DISPLAY_TOPIC, 0);
        return;
    }
    if (CCommand* running = hub->GetCurCmd()) {
        // The running command may take F1 for help of its own.
        if (running->OnKeyDown(VK_F1, 0, 1) != 0) return;
        HtmlHelp(this, HH_HELP_CONTEXT, running->GetHelpID());
        return;
    }
    CCommand* mainCmd = hub->GetCurMainCmd();
    if (mainCmd != nullptr && mainCmd->HostType() != kHostSelect) {
        HtmlHelp(this, HH_HELP_CONTEXT, mainCmd->GetID());
        return;
    }
    HtmlHelp(this, HH_DISPLAY_TOPIC, 0);
}

BOOL CKorvelView::OnHelpInfo(HELPINFO* pHelpInfo)
{
    // A missing help info or a non-negative control id goes through OnHelp.
    if (pHelpInfo == nullptr || pHelpInfo->iCtrlId >= 0) {
        OnHelp();
    } else {
        // A negative control id is a help context id.
        HtmlHelp(this, HH_HELP_CONTEXT, static_cast<DWORD_PTR>(-static_cast<long long>(pHelpInfo->iCtrlId)));
    }
    return TRUE;
}

LRESULT CKorvelView::OnUnitChanged(WPARAM, LPARAM)
{
    // The design centre and the horizontal ruler are refreshed for the new unit.
    if (CDesignCentral* pane = gGetPaneDCenter()) pane->UnitChanged();
    if (CMainFrame* frame = MainFrame(); frame != nullptr && frame->GetHorzRuler().GetSafeHwnd() != nullptr)
        frame->GetHorzRuler().Invalidate(TRUE);
    return 0;
}

LRESULT CKorvelView::OnZoomStep(WPARAM, LPARAM lParam)
{
    if (CLooker::IsView3D()) {
        m_glDC.PushViewPara();
        // An lParam below 1 zooms as a wheel notch towards the user does, and any other value
        // zooms the opposite way.
        Zoom(lParam < 1 ? 1.1f : 0.9f);
    } else if (m_pLooker != nullptr) {
        m_pLooker->PushViewPara();
        const double s = m_pLooker->GetScale();
        // Unlike the wheel, this 2D step passes no centre point to SetScale.
        m_pLooker->SetScale(lParam < 1 ? s * kWheelFactor : s / kWheelFactor);
        Invalidate(TRUE);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// View commands

void CKorvelView::OnViewCommand(UINT nID)
{
    // View commands run with parameter 0. The update handler below checks the one that is running.
    if (CRelayon* hub = gGetRelayon()) hub->RunAppCmd(nID, 0);
}

void CKorvelView::OnUpdateViewCommand(CCmdUI* pCmdUI)
{
    CRelayon* hub = gGetRelayon();
    CCommand* running = hub != nullptr ? hub->GetCurCmd() : nullptr;
    // Checked only while the running command has this item's id.
    pCmdUI->SetCheck(running != nullptr && running->GetID() == pCmdUI->m_nID ? 1 : 0);
    BOOL enable = TRUE;
    if (CLooker::IsView3D()) {
        // In 3D, when zooming is disabled only pan stays enabled. Otherwise previous-view needs a
        // saved camera.
        if (!IsZoomEnable()) enable = pCmdUI->m_nID == korvel::ID_VIEW_PAN;
        else if (pCmdUI->m_nID == korvel::ID_VIEW_PREV) enable = m_glDC.GetViewStackSize() > 0;
    } else if (pCmdUI->m_nID == korvel::ID_VIEW_PREV) {
        // In 2D, previous-view needs a view saved on the looker's stack.
        enable = m_pLooker != nullptr && m_pLooker->GetViewStackSize() > 0;
    }
    pCmdUI->Enable(enable);
}

void CKorvelView::OnUpdateView3DRotate(CCmdUI* pCmdUI)
{
    CRelayon* hub = gGetRelayon();
    CCommand* running = hub != nullptr ? hub->GetCurCmd() : nullptr;
    pCmdUI->SetCheck(running != nullptr && running->GetID() == korvel::ID_VIEW_ROTATE_3D ? 1 : 0);
    // 3D rotation is enabled only in 3D.
    pCmdUI->Enable(CLooker::IsView3D());
}

// Converts a view menu id into the camera's view type. A result of 0 marks an id that is not a
// view type, and OnSetViewType ignores it.
int CKorvelView::ViewTypeOf(UINT nID)
{
    switch (nID) {
    case korvel::ID_VIEW_TOP: return 1;
    case korvel::ID_VIEW_BOTTOM: return 2;
    case korvel::ID_VIEW_ISOMETRIC: return 7;
    case korvel::ID_VIEW_RIGHT: return 6;
    case korvel::ID_VIEW_LEFT: return 5;
    case korvel::ID_VIEW_FRONT: return 3;
    case korvel::ID_VIEW_BACK: return 4;
    default: return 0;
    }
}

// Starts an animated change to a standard 3D view. It saves the current camera for previous-view,
// records the start and end cameras in the frame, and starts the frame's timer.
void CKorvelView::OnSetViewType(UINT nID)
{
    CMainFrame* frame = MainFrame();
    const int type = ViewTypeOf(nID);
    if (!CLooker::IsView3D() || frame == nullptr || type == 0) return;
    m_glDC.PushViewPara();
    // A negative step makes OnDraw skip painting until the frame's animation changes it.
    frame->m_nAnimStep = -1;
    frame->m_camStart = m_glDC.GetCamera();
    // OnViewType moves the camera to the target right away. The end camera is read back from it,
    // and the frame's timer then animates between the two.
    OnViewType(type);
    frame->m_camEnd = m_glDC.GetCamera();
    frame->SetTimer(korvel::kTimerViewAnimation, korvel::kViewAnimationMs);
}

void CKorvelView::OnUpdateSetViewType(CCmdUI* pCmdUI) { pCmdUI->Enable(CLooker::IsView3D()); }

void CKorvelView::OnUpdateView3D(CCmdUI* pCmdUI)
{
    CRelayon* hub = gGetRelayon();
    CCommand* mainCmd = hub != nullptr ? hub->GetCurMainCmd() : nullptr;
    // Enabled under the same condition OnView3D needs to enter 3D. The check mark shows whether 3D
    // is active.
    pCmdUI->Enable(mainCmd != nullptr && (mainCmd->m_nStyle & kCmdStyle3D) != 0);
    pCmdUI->SetCheck(CLooker::IsView3D() ? 1 : 0);
}

// A running command with flag 0x20 (redo) or 0x10 (undo) gets the request as a message and handles
// it itself. Otherwise the action manager undoes or redoes, and the layer displays are refreshed.
void CKorvelView::UndoOrRedo(bool redo)
{
    CRelayon* hub = gGetRelayon();
    if (hub == nullptr || gGetLooker() == nullptr) return;
    if (CCommand* running = hub->GetCurCmd(); running != nullptr && (running->m_nFlags & (redo ? 0x20 : 0x10)) != 0) {
        QMessage message(redo ? QMessage::kRedo : QMessage::kUndo);
        running->OnMessage(&message);
        return;
    }
    CActionManager* manager = CActionManager::Instance();
    if (redo) {
        // Redo clears the selection before stepping; undo leaves it as it is.
        if (CSelector* selector = gGetSelector()) selector->ClearAll();
        manager->Redo();
    } else {
        manager->Undo();
    }
    // The step may have taken out or put back a layer: the strip and an open
    // layer manager show the layers as they are now.
    if (CMainFrame* frame = MainFrame()) frame->GetLayerBar().RefreshLayerBar(0);
    if (auto* layers = dynamic_cast<CLayerManageCmd*>(hub->GetMainCmd(korvel::ID_LAYER_MANAGE))) {
        // Only an open layer manager dialog is refilled.
        if (auto* page = dynamic_cast<CDlgLayerManager*>(layers->GetCmdDlg())) page->Refill();
    }
    // In 3D the paint hands the frame to the OpenGL area.
    Invalidate(TRUE);
}

void CKorvelView::OnEditUndo() { UndoOrRedo(false); }

void CKorvelView::OnEditRedo() { UndoOrRedo(true); }

LRESULT CKorvelView::OnUndoMessage(WPARAM, LPARAM)
{
    UndoOrRedo(false);
    return 0;
}

LRESULT CKorvelView::OnRedoMessage(WPARAM, LPARAM)
{
    UndoOrRedo(true);
    return 0;
}

// Enabled when the running command handles the request itself. Otherwise it follows the action
// manager, and is disabled when no manager exists.
void CKorvelView::UpdateUndoOrRedo(CCmdUI* pCmdUI, bool redo)
{
    const CRelayon* hub = gGetRelayon();
    if (const CCommand* running = hub != nullptr ? hub->GetCurCmd() : nullptr;
        running != nullptr && (running->m_nFlags & (redo ? 0x20 : 0x10)) != 0) {
        pCmdUI->Enable(TRUE);
        return;
    }
    if (!CActionManager::IsLiving()) {
        pCmdUI->Enable(FALSE);
        return;
    }
    const CActionManager* manager = CActionManager::Instance();
    pCmdUI->Enable(redo ? manager->CanRedo() : manager->CanUndo());
}

void CKorvelView::OnUpdateEditUndo(CCmdUI* pCmdUI) { UpdateUndoOrRedo(pCmdUI, false); }

void CKorvelView::OnUpdateEditRedo(CCmdUI* pCmdUI) { UpdateUndoOrRedo(pCmdUI, true); }

// Runs the registered application command for this id with parameter 0.
void CKorvelView::OnRunAppCommand(UINT nID)
{
    if (CRelayon* hub = gGetRelayon()) hub->RunAppCmd(nID, 0);
}

void CKorvelView::OnUpdateCommandUIByHub(CCmdUI* pCmdUI)
{
    // An item that runs its registered command is disabled when there is none
    // (it would run nothing); other items the hub does not know stay as they are.
    CRelayon* hub = gGetRelayon();
    // A true result means the hub set the item's state itself.
    if (hub != nullptr && hub->OnUpdateCmdUI(pCmdUI)) return;
    const auto runIds = korvel::HubRunIds();
    // Ids in HubRunIds that the hub did not update are disabled, and any other id is left
    // unchanged.
    if (std::find(runIds.begin(), runIds.end(), pCmdUI->m_nID) != runIds.end()) pCmdUI->Enable(FALSE);
}
