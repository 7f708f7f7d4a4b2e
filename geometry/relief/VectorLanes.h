// The vector width of the relief kernels: eight float lanes where the processor has
// AVX2, four (SSE2) otherwise. Every width gives the same bits; tests narrow it to
// check the narrower kernels on a processor that has the wider ones.
#pragma once

namespace relief {

enum class Lanes { Four = 4, Eight = 8 };

// The width the kernels use now: the widest the processor runs, within the limit.
Lanes VectorLanes();
// Caps the width for the whole process (Eight lifts the cap).
void LimitVectorLanes(Lanes most);

}  // namespace relief
