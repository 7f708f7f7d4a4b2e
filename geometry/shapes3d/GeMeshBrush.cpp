// Sculpting brushes: each moves a caller-chosen list of vertices and discards the
// display buffers so that the next draw uploads the new positions.
#include "geometry/shapes3d/GeMesh.h"

#include "framework/numerak/Plane3D.h"
#include "framework/numerak/QvnMath.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

// The two process-wide random states; brushes of two meshes must not run at once.
std::uint32_t g_xorshift = 2463534242u;
// Linear congruential state for the normal offsets in Noisify. It is kept apart from g_xorshift,
// which jitters the edges, so each of the two sequences advances on its own.
std::uint32_t g_noise = 0u;

// Multiplier 1664525 and increment 1013904223, taken modulo 2^32 by unsigned wraparound. From
// state 0 the first call gives state 1013904223 and the value 1013904223 / 2^32 ≈ 0.236. The float
// conversion can round the highest states up to 1, so results lie in [0, 1].
float NextNoise()
{
    g_noise = g_noise * 1664525u + 1013904223u;
    return float(g_noise) / 4294967296.0f;
}

// Turns a position into a vector so that positions can be summed with CVector3f's operators.
CVector3f ToVector(const CPoint3f& p) { return CVector3f(p.x, p.y, p.z); }

}  // namespace

// Returning before the shift leaves the state untouched for x = 0. The 13/17/5 xorshift never
// reaches zero from a nonzero state, so s stays in [1, 2^32 - 1].
float CGeMesh::RandomScaled(float x)
{
    if (x == 0.0f) return 0.0f;
    std::uint32_t s = g_xorshift;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    g_xorshift = s;
    // kF1 maps s into (0, 1]. kF2 maps s into (0, 2], so s * kF2 - 1 lies in (-1, 1]. For x = -2
    // and s = 2^31 the result is about 0.
    constexpr float kF1 = float(1.0 / 4294967295.0), kF2 = float(2.0 / 4294967295.0);
    if (x > 0.0f) return x * float(s) * kF1;
    return x * (float(s) * kF2 - 1.0f);
}

// Example with inner 0, outer 10 and a point 4 from c: (10 - 4) / 10 = 0.6. Points at or beyond
// outer give 0, and points at or inside inner give 1 through the clamp.
float CGeMesh::LinearFalloff(const CPoint3f& p, const CPoint3f& c, float inner, float outer)
{
    const float d = p.DistFrom(c);
    // A point exactly at distance outer still counts as inside and gets 1.
    if (outer - inner < 0.0001f) return d > outer ? 0.0f : 1.0f;
    return QVN_Math::Clamp01((outer - d) / (outer - inner));
}

// Same t as LinearFalloff, shaped by 6t^5 - 15t^4 + 10t^3. This maps t = 0.5 to 0.5 and has zero
// slope and curvature at t = 0 and t = 1, so the brush edge blends in without a crease.
float CGeMesh::SmoothFalloff(const CPoint3f& p, const CPoint3f& c, float inner, float outer)
{
    const float d = p.DistFrom(c);
    if (outer - inner < 0.0001f) return d > outer ? 0.0f : 1.0f;
    const float t = QVN_Math::Clamp01((outer - d) / (outer - inner));
    return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
}

unsigned CGeMesh::GetNeighborVert(unsigned v, unsigned face) const
{
    const unsigned nF3 = numFace3();
    if (face >= numFace()) return numVertices();
    // Face numbering as in the header: triangles first, then quads offset by numFace3().
    const std::uint32_t* corners = face < nF3 ? &faces3[face][0] : &faces4[face - nF3][0];
    const int n = face < nF3 ? 3 : 4;
    // The wrap (k + 1) % n makes the last corner's follower the first. For a quad with v at corner
    // 3, the result is corner 0.
    for (int k = 0; k < n; ++k)
        if (corners[k] == v) return corners[(k + 1) % n];
    return numVertices();
}

// Needs adjacentfaces built. Each adjacent face adds one vertex, the corner following v. In a
// closed fan of six triangles this gives the mean of the six ring vertices.
void CGeMesh::AveragePosition(unsigned v, CPoint3f& p) const
{
    p.Set(0.0f, 0.0f, 0.0f);
    if (v >= adjacentfaces.size()) return;
    CVector3f sum;
    int count = 0;
    for (int f : adjacentfaces[v]) {
        const unsigned o = GetNeighborVert(v, unsigned(f));
        if (o >= numVertices()) continue;
        sum += ToVector(vertices[o]);
        ++count;
    }
    if (count > 0) p.Set(sum.dx / float(count), sum.dy / float(count), sum.dz / float(count));
}

// Face indices at or above numFace() are skipped. Each face adds its unit normal regardless of its
// area.
CVector3f CGeMesh::AverageNormal(std::vector<unsigned int>& faces) const
{
    CVector3f sum;
    for (unsigned f : faces) {
        if (f >= numFace()) continue;
        CVector3f n;
        FaceNormal(f, n);
        sum += n;
    }
    sum.Normalize();
    return sum;
}

// Corners are averaged over all listed faces, so a quad weighs 4 and a triangle 3 in p. Faces
// listed twice count twice.
void CGeMesh::Average(std::vector<unsigned int> const& faces, CPoint3f& p, CVector3f& n) const
{
    p.Set(0.0f, 0.0f, 0.0f);
    n.Set(0.0f, 0.0f, 0.0f);
    const unsigned nF3 = numFace3();
    CVector3f sum;
    int corners = 0;
    for (unsigned f : faces) {
        if (f >= numFace()) continue;
        const std::uint32_t* c = f < nF3 ? &faces3[f][0] : &faces4[f - nF3][0];
        for (int k = 0; k < (f < nF3 ? 3 : 4); ++k) sum += ToVector(vertices[c[k]]);
        corners += f < nF3 ? 3 : 4;
        CVector3f fn;
        FaceNormal(f, fn);
        n += fn;
    }
    // No faces: the zero point and vector, not a division by zero.
    if (corners == 0) return;
    p.Set(sum.dx / float(corners), sum.dy / float(corners), sum.dz / float(corners));
    n.Normalize();
}

// Moves are gathered first and applied afterwards. Each adjacent face adds the edge to v's
// following corner, scaled by RandomScaled(d / (d + |e|)). The sum is averaged over the faces, and
// a normal offset drawn uniformly from [-d, d] is added.
void CGeMesh::Noisify(float d, std::vector<unsigned int>& verts)
{
    if (verts.empty()) return;
    // Returns 0 when the normals are already per vertex. After a cancel the normals stay empty and
    // withNormals turns off the normal offset.
    Need_VertexNormals();
    Need_Adjacentfaces();
    const unsigned nV = numVertices();
    const bool withNormals = normals.size() == vertices.size();
    std::vector<CVector3f> moves(verts.size());
    for (std::size_t i = 0; i < verts.size(); ++i) {
        const unsigned v = verts[i];
        if (v >= nV) continue;
        CVector3f& m = moves[i];
        const std::vector<int>& faces = adjacentfaces[v];
        for (int f : faces) {
            const unsigned o = GetNeighborVert(v, unsigned(f));
            if (o >= nV) continue;
            const CVector3f e = vertices[o] - vertices[v];
            // Example: d = 0.1 and |e| = 0.9 give k = 0.1, so the jitter along that edge is at
            // most a tenth of its length.
            const float denominator = d + e.GetLength();
            // A zero amplitude on a coincident neighbour would make 0 / 0.
            const float k = denominator != 0.0f ? d / denominator : 0.0f;
            m += e * RandomScaled(k);
        }
        // The divisor counts every adjacent face, including those skipped because they have no
        // following corner.
        if (!faces.empty()) m /= float(faces.size());
        // Drawn once for every valid vertex, even when the normal offset is not used. This keeps
        // the position in the sequence independent of whether normals exist.
        const float u = NextNoise();
        const float a = d * (2.0f * u - 1.0f);
        if (withNormals) m += normals[v] * a;
    }
    // All moves come from the positions before the call.
    for (std::size_t i = 0; i < verts.size(); ++i)
        if (verts[i] < nV) vertices[verts[i]] += moves[i];
    DeleteVBO();
}

// Takes the list by value. Each vertex goes to the average of its following corners, projected
// onto its tangent plane. The point is then snapped to the closest projection that falls inside
// one of its adjacent triangles; it stays unsnapped when none does.
void CGeMesh::Smooth(std::vector<unsigned int> verts)
{
    Need_VertexNormals();
    Need_Neighbors();
    Need_Adjacentfaces();
    const unsigned nV = numVertices(), nF3 = numFace3();
    const bool withNormals = normals.size() == vertices.size();
    std::map<unsigned, CPoint3f> targets;
    for (unsigned v : verts) {
        // A vertex listed twice is handled once. All targets come from the positions before the
        // call, because they are applied only after the loop.
        if (v >= nV || targets.count(v)) continue;
        const CPoint3f& P = vertices[v];
        CPoint3f A;
        AveragePosition(v, A);
        // The average moved onto v's tangent plane.
        CPoint3f Q = A;
        if (withNormals) {
            const CVector3f& N = normals[v];
            // Removes the normal component of A - P. Example: P = (0, 0, 0), N = (0, 0, 1), A =
            // (1, 0, 0.5) gives Q = (1, 0, 0).
            Q = A - N * (N | (A - P));
        }
        // Any finite candidate distance beats this sentinel. With no candidate, target stays Q.
        float best = 3.4028233e21f;
        CPoint3f target = Q;
        for (int f : adjacentfaces[v]) {
            std::uint32_t a, b, c;
            if (unsigned(f) < nF3) {
                const SFacet3& t = faces3[std::size_t(f)];
                a = t[0], b = t[1], c = t[2];
            } else {
                const SFacet4& q = faces4[std::size_t(f) - nF3];
                // The triangle of the quad that holds v's corner.
                if (v == q[0]) a = q[0], b = q[1], c = q[3];
                else if (v == q[1]) a = q[1], b = q[2], c = q[0];
                else if (v == q[2]) a = q[2], b = q[3], c = q[0];
                else a = q[3], b = q[0], c = q[2];
            }
            if (a >= nV || b >= nV || c >= nV) continue;
            const CPoint3f &pa = vertices[a], &pb = vertices[b], &pc = vertices[c];
            // m is the unnormalised triangle normal. The triple products below give the
            // barycentric coordinates of Q's foot on the triangle's plane.
            const CVector3f e1 = pb - pa, e2 = pc - pa, w = Q - pa, m = e1 ^ e2;
            const float mm = m | m;
            // Skips degenerate triangles, and a NaN as well, because the comparison then fails.
            if (!(mm > 0.0f)) continue;
            // Example: pa = (0,0,0), pb = (1,0,0), pc = (0,1,0), Q = (0.25,0.25,3) give mm = 1,
            // gamma = 0.25, beta = 0.25 and alpha = 0.5. The candidate is then (0.25, 0.25, 0).
            const float gamma = ((e1 ^ w) | m) / mm;
            const float beta = ((w ^ e2) | m) / mm;
            const float alpha = 1.0f - beta - gamma;
            // The 0.0001 margin lets feet lying on an edge or corner count as inside despite
            // rounding.
            auto within = [](float x) { return -0.0001f < x && x < 1.0001f; };
            if (!within(alpha) || !within(beta) || !within(gamma)) continue;
            const CPoint3f cand(pa.x * alpha + pb.x * beta + pc.x * gamma, pa.y * alpha + pb.y * beta + pc.y * gamma,
                                pa.z * alpha + pb.z * beta + pc.z * gamma);
            const float d2 = cand.DistFrom2(Q);
            if (d2 < best) best = d2, target = cand;
        }
        targets.emplace(v, target);
    }
    for (const auto& [v, p] : targets) vertices[v] = p;
    DeleteVBO();
}

// Builds each adjacency list only when it is empty. Factor x moves toward the average: 1 reaches
// it, 0.5 goes halfway, and a negative x moves away from it.
void CGeMesh::Umbrella(float x, std::vector<unsigned int>& verts)
{
    if (neighbors.empty()) Need_Neighbors();
    if (adjacentfaces.empty()) Need_Adjacentfaces();
    const unsigned nV = numVertices();
    std::map<unsigned, CVector3f> moves;
    for (unsigned v : verts) {
        // neighbors only filters here. The average itself comes from adjacentfaces.
        if (v >= nV || v >= neighbors.size() || neighbors[v].empty()) continue;
        CPoint3f A;
        AveragePosition(v, A);
        moves.emplace(v, A - vertices[v]);
    }
    // The map applies each vertex once, from its position before the call.
    for (const auto& [v, e] : moves) vertices[v] += e * x;
    DeleteVBO();
}

// The step is 5% of r times the falloff times dir, so its length scales with |dir|. With r = 2 the
// vertex at c moves 0.1 |dir|, and vertices at distance r or more stay put.
void CGeMesh::Draw(CPoint3f c, CVector3f dir, std::vector<unsigned int>& verts, float r)
{
    const float s = r * 0.05f;
    for (unsigned v : verts) {
        if (v >= numVertices()) continue;
        CPoint3f& P = vertices[v];
        P = P + dir * (SmoothFalloff(P, c, 0.0f, r) * s);
    }
    DeleteVBO();
}

void CGeMesh::Flatten(CPoint3f c, CPoint3f o, CVector3f n, std::vector<unsigned int>& verts, float r)
{
    // When vertflags exists after Need_VertFlag, every flag is cleared.
    Need_VertFlag(0);
    if (vertflags) vertflags->SetAll(false);
    const double origin[3] = {o.x, o.y, o.z}, normal[3] = {n.dx, n.dy, n.dz};
    for (unsigned v : verts) {
        if (v >= numVertices()) continue;
        CPoint3f& P = vertices[v];
        const double p[3] = {P.x, P.y, P.z};
        // Only a positive s moves the vertex. It moves by w * s against n, and w is at most 0.5,
        // which it reaches at c.
        const double s = PLN_DistPntPlnSide(p, origin, normal);
        const float w = LinearFalloff(P, c, 0.0f, r) * 0.5f;
        const float g = w * float(std::max(s, 0.0));
        P = P - n * g;
    }
    DeleteVBO();
}

void CGeMesh::Pinch(CPoint3f c, std::vector<unsigned int>& verts, float r)
{
    for (unsigned v : verts) {
        if (v >= numVertices()) continue;
        CPoint3f& P = vertices[v];
        const CVector3f e = c - P;
        const float t = e.GetLength() / r;
        if (t <= 1.0f) P = P + e * (0.5f * (t - 1.0f) * (t - 1.0f));
    }
    // The box is recomputed here because the moved vertices can leave the old one.
    CalcBox();
    DeleteVBO();
}

// Translates by the drag vector, weighted linearly around start. With r = 10, a vertex 2.5 from
// start follows 75% of the drag.
void CGeMesh::Grab(CPoint3f target, CPoint3f start, std::vector<unsigned int>& verts, float r)
{
    const CVector3f e = target - start;
    for (unsigned v : verts) {
        if (v >= numVertices()) continue;
        CPoint3f& P = vertices[v];
        P = P + e * LinearFalloff(P, start, 0.0f, r);
    }
    CalcBox();
    DeleteVBO();
}

namespace geometry::testing {

// Restores the same seeds as the initialisers, so brush results repeat from this point on.
void ResetMeshRandom()
{
    g_xorshift = 2463534242u;
    g_noise = 0u;
}

}  // namespace geometry::testing
