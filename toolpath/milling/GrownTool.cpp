#include "toolpath/milling/GrownTool.h"

#include "framework/looker/Tool.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kMaxTaperAngle = 89.99;  // the widest half angle of a taper ball, degrees

// A taper ball whose rim is rounded: a grown cone or taper ball, whose sharp rim grows
// into a quarter torus of the growth's radius.
class CRoundRimTaperBall : public CTTaperBall {
public:
    CRoundRimTaperBall(double dia, double tipRad, double halfAngle, double rimRad, double rimNormal)
        : CTTaperBall(dia, tipRad, halfAngle), m_rimRad(rimRad), m_rimNormal(rimNormal)
    {
        SetAidParam();
    }
    CTool* Copy() const override
    {
        return new CRoundRimTaperBall(m_dDia, m_dTipRad, m_dHalfAngle, m_rimRad, m_rimNormal);
    }

protected:
    void BuildShape(ToolShape& shape) const override
    {
        CTTaperBall::BuildShape(shape);
        shape.RoundRim(m_rimRad, m_rimNormal);
    }
    bool SameParams(const CTool& other) const override
    {
        const auto* o = dynamic_cast<const CRoundRimTaperBall*>(&other);
        return o && CTTaperBall::SameParams(other) && o->m_rimRad == m_rimRad && o->m_rimNormal == m_rimNormal;
    }

private:
    double m_rimRad;
    double m_rimNormal;
};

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
        case ToolShape::TaperBall: {
            // A cone flatter than a taper ball can be is a flat end.
            if (s.kind == ToolShape::Cone && halfAngle > kMaxTaperAngle) {
                grown = std::make_unique<CTBull>(dia, a);
                break;
            }
            // The rim's normal: the side's, or the tip ball's where the rim cuts the ball.
            const double tip = s.kind == ToolShape::Cone ? 0.0 : s.roundRad;
            const double rimNormal = s.reach < s.tangentRad ? s.reach / tip : std::cos(std::atan(s.tanHalf));
            if (a > 0)
                grown = std::make_unique<CRoundRimTaperBall>(dia, tip + a, halfAngle, a, rimNormal);
            else
                grown.reset(tool->Copy());
            break;
        }
    }
    if (grown) grown->SetAidParam();
    return grown;
}
