// The drop-cutter model every mesh strategy lifts its CL points against: one
// CCheckMesh per input mesh, the model's own tool copy, the depth range and the
// check step. A strategy marks the elements near a pass (scan line, box, interval)
// per mesh, then narrows the marked set per segment while it lifts a string.
//
// Marking and narrowing act on the calling thread's candidate list of every mesh, so
// worker threads may mark and lift at once after InitAccel(thread count); the meshes,
// the tool and the fields are shared read-only then. Rotations, SetTool and the
// accel set-up run outside parallel regions.
#pragma once

#include "framework/numerak/Box.h"
#include "toolpath/milling/CheckMesh.h"

#include <memory>
#include <vector>

class CNcPline;
class CNcPoint;
class CTool;

class CCheckModel {
public:
    CCheckModel();
    // Shared copies of src's meshes, its fields and a copy of its tool.
    explicit CCheckModel(CCheckModel* src);
    ~CCheckModel();
    CCheckModel(const CCheckModel&) = delete;
    CCheckModel& operator=(const CCheckModel&) = delete;

    // Keeps a prepared copy of t (null: no tool), grown by the allowance when there is
    // one, renews every mesh's offsets and boxes; with a tool and meshes, top and bottom
    // become the model box's z range. Without index the meshes build no index of their
    // elements (for callers that choose the candidates themselves).
    void SetTool(CTool* t, bool index = true);
    // Makes the model the offset of its meshes by a (their Minkowski sum with a ball of
    // radius a), called once after the meshes are added and before SetTool. The tool
    // touches that offset where the tool grown by a (GrownTool), its tip a lower, touches
    // the meshes, so the model keeps the meshes and its tool is the grown one; its drops
    // come back raised by a: the meshes are raised by a once, or, for a model that turns
    // about X (rotary work), every lift runs a lower and raises its result (liftShift).
    // 0, nothing changed, for a negative or non-finite a.
    int SetAllowance(double a, bool turnsAboutX);
    void SetMillDepth(double topZ, double bottomZ);
    // Union of the mesh boxes and 1; 0 without a tool or meshes.
    int GetBox(BOX3<double>& out);
    // Turns every mesh about Z (callers call SetTool afterwards).
    void RotateByZAxis(double angle);
    // Turns every mesh about X and renews its boxes for the tool; rotary angle += angle.
    int RotateByXAxis(double angle);
    int MoveModel(double dx, double dy, double dz);
    void InitAccel(int n);
    void ClearAccel();
    // Deletes the meshes (the tool stays).
    void ClearMesh();
    // Appends a mesh (the model takes it over); null is ignored.
    void AddMesh(CCheckMesh* mesh);

    // Lifting with the model's tool over every mesh's candidates; return 1.
    int LiftZ(CNcPoint& p);
    int LiftZ(double* p);
    // Highest facet over (x, y) among the candidates: 1 when any mesh raised z.
    int ProjectPoint(double x, double y, double& z);
    // Largest height of the CL surface above the chord a-b over every mesh's active
    // candidates (CCheckMesh::ChordExcess, searched above floor); *tAt its parameter.
    double ChordExcess(const double* a, const double* b, double floor, double* tAt);
    // A string from p0 to p1 with a point every check step, lifted and refined at tol;
    // null when lifting fails. The caller owns it.
    CNcPline* CreateLinePath(const double* p0, const double* p1, double tol);
    // Appends to out the elements whose own vertices lie within the tool radius of the
    // plane x (records copied), so that out lifts at x like this model in every turn
    // about X; gives out a tool copy when it has none and sets its depth range to its
    // box; returns out (null for a null out).
    CCheckModel* CreateSubModel(double x, CCheckModel* out);
    void CreateIsoXCurve(double x, CTypedPtrList<CObList, CGeCurve*>* list);
    // Rotary lift about X (see the .cpp); returns 1.
    int DefineRHeight(CNcPoint& p);
    CNcPline* BreakOnePath(CNcPline*, double) { return nullptr; }
    void CreateOffsetSurf(void*) {}

    // Marking: every mesh's calling-thread candidate list. Interval ends are put in
    // order first.
    void Mark_Box3D(const BOX3<double>& b);
    void Mark_Box2D(const BOX2<double>& b);
    void Mark_IsoYLine(double y);
    void Mark_IsoXLine(double x);
    void Mark_XInterval(double a, double b);
    void Mark_XIntervalEx(double a, double b);
    // Narrowing inside the marked set (the marked set stays intact).
    void MarkSub_Box3D(const BOX3<double>& b);
    void MarkSub_Box2D(const BOX2<double>& b);
    void MarkSub_Interval(double a, double b, int axis);
    void Mark_YInterval(double a, double b);

    int MeshCount() const { return int(meshes.size()); }
    CCheckMesh* Mesh(int i) const { return meshes[size_t(i)].get(); }
    CTool* Tool() const { return tool.get(); }

    std::vector<std::unique_ptr<CCheckMesh>> meshes;
    double checkStep = 0;
    int resetHeight = 0;
    double top = 0;
    double bottom = 0;
    double rotaryAngle = 0;
    double rotaryRadius = 0;
    std::unique_ptr<CTool> tool;
    int rotaryMode = 0;  // written by the rotary strategy
    int copyFlag = 0;    // written by the strategy frame
    double allowance = 0;  // offset of the meshes: SetTool grows the tool by it
    double liftShift = 0;  // lifts run this far below their point (see SetAllowance)

private:
    // Runs lift(z) on a height liftShift below z and returns the height raised back,
    // or z itself when the lift did not raise it.
    template <class Lift>
    double Shifted(double z, Lift lift);
    // Narrows every mesh's marked set to the elements whose range on axis may meet
    // [a, b] (a superset visited through the index) and that pass keep(box).
    template <class Keep>
    void Narrow(int axis, double a, double b, Keep keep);
    // Marks every mesh's elements visited near [a, b] on axis that pass keep(box).
    template <class Keep>
    void MarkNear(CCheckMesh& m, int axis, double a, double b, Keep keep);
    // The same for the elements visited near the XY box b grown by tol.
    template <class Keep>
    void MarkNearXY(CCheckMesh& m, const BOX2<double>& b, double tol, Keep keep);
};
