#include "output_plan.h"

Refusal checkOutputKinds(const std::vector<std::string> &files)
{
    for (const std::string &file : files)
        if (Refusal refusal = outputRefusal(file.c_str()))
            return ofKind(Refusal::Kind::outputUnwritable, refusal);
    return Refusal();
}

Refusal prepareOutputs(const OutputPlan &plan)
{
    if (Refusal refusal = checkOutputKinds(plan.files))
        return refusal;
    return claimOutputs(plan.files);
}
