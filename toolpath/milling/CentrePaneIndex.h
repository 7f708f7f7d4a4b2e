// Marking of the tool-centre model's candidates (CMillCenter::DefineMarkedPane) through
// XY grids of its elements' boxes: offset facets, edge-surface cells and vertex
// envelopes, one grid per kind, built once for the model as it stands. A marking then
// visits the elements near the pane instead of every element of the model, and fills the
// candidate lists with exactly the elements, in exactly the order, that the scan of every
// element (MarkByScan) gives.
//
// The model owns its index; it drops it when the model turns (RotateModel) or no longer
// fits it (other surfaces, counts, box or tool). Not thread-safe, like the model's marks.
#pragma once

#include "toolpath/milling/CellIndex.h"

#include <vector>

class CMillCenter;
class CTool;
struct SEdgeSurf;
struct SOffsetSurf;

class CCentrePaneIndex {
public:
    explicit CCentrePaneIndex(const CMillCenter& model);

    // True while the model has the surfaces, counts, box and tool it was built from.
    bool Fits(const CMillCenter& model) const;
    // The candidates of every surface and the vertex set: the elements whose XY extent,
    // grown by tol, meets pane (min x, y, max x, y); the same lists as MarkByScan.
    void Mark(CMillCenter& model, const double pane[2][2], double tol);
    // The same marking by a scan of every element of the model.
    static void MarkByScan(CMillCenter& model, const double pane[2][2], double tol);

private:
    // The elements of one surface are ids [start, start + count) of their kind's grid:
    // offset facets are triangles then quads (tris of them), edge cells row by row.
    struct Group {
        SOffsetSurf* offset = nullptr;
        SEdgeSurf* edge = nullptr;
        int start = 0, count = 0, tris = 0;
    };
    struct Kind {
        std::vector<Group> groups;  // by ascending start
        int count = 0;
        mill::CellIndex cells;
    };
    // Ids of the kind's grid whose box may meet the rectangle, in ascending order.
    void Near(const Kind& kind, const double* rect);
    // Calls f(group, element) in ascending id order for the elements near rect (the pane
    // grown by tol) of the surfaces whose box meets the pane; those surfaces are noted as
    // filled.
    template <class F>
    void ForNear(const Kind& kind, const double* rect, const double pane[2][2], double tol, F f);

    Kind m_facets, m_cells, m_vertices;
    // The model it was built from.
    const SOffsetSurf* m_offsets = nullptr;
    const SEdgeSurf* m_edges = nullptr;
    int m_offsetCount = 0, m_edgeCount = 0;
    size_t m_vertexCount = 0;
    const CTool* m_tool = nullptr;
    double m_radius = 0;
    double m_box[6] = {0, 0, 0, 0, 0, 0};
    // Surfaces whose lists the last marking filled (the rest are empty), once a marking
    // has emptied them all.
    std::vector<SOffsetSurf*> m_filledOffsets;
    std::vector<SEdgeSurf*> m_filledEdges;
    bool m_allEmptied = false;
    std::vector<int> m_near;  // scratch
};
