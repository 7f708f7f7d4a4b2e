#include "toolpath/milling/GrownTool.h"

#include "framework/looker/Tool.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kMaxTaperAngle = 89.99;  // the widest half angle of a taper ball, degrees

}  // namespace

std::unique_ptr<CTool> GrownTool(const CTool* tool, double a)
{
    if (!tool || !std::isfinite(a) || a < 0) return nullptr;
    const ToolShape& s = tool->Shape();
    const double dia = 2 * (s.reach + a);
    const double halfAngle = std::atan(s.tanHalf) * 180 / std::numbers::pi;
    std::unique_ptr<CTool> grown;
    switch (s.kind) {
        case ToolShape::Flat:
            grown = std::make_unique<CTBull>(dia, a);
            break;
        case ToolShape::Ball:
            grown = std::make_unique<CTBall>(dia);
            break;
        case ToolShape::Bull:
            grown = std::make_unique<CTBull>(dia, s.roundRad + a);
            break;
        case ToolShape::Cone:
            // A cone flatter than a taper ball can be is a flat end.
            if (halfAngle > kMaxTaperAngle)
                grown = std::make_unique<CTBull>(dia, a);
            else
                grown = std::make_unique<CTTaperBall>(dia, a, halfAngle);
            break;
        case ToolShape::TaperBall:
            // A rim on the tip ball (reach inside the ball's tangent circle) grows into a
            // torus below the grown cone: a flat end of the grown reach encloses it.
            if (s.reach < s.tangentRad)
                grown = std::make_unique<CTCylindrical>(dia);
            else
                grown = std::make_unique<CTTaperBall>(dia, s.roundRad + a, halfAngle);
            break;
    }
    if (grown) grown->SetAidParam();
    return grown;
}
