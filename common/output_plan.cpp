#include "output_plan.h"

Refusal checkOutputKinds(const std::vector<std::string> &files)
{
    for (const std::string &file : files)
        if (Refusal refusal = outputRefusal(file.c_str()))
            return ofKind(Refusal::Kind::outputUnwritable, refusal);
    return Refusal();
}

Refusal checkNotAnInput(const char *output, const std::vector<ReadInput> &inputs)
{
    const std::string key = fileKey(output);
    for (const ReadInput &input : inputs)
        if (fileKey(input.path.c_str()) == key)
            return Refusal(formatMessage(
                "\nError, the output %s and %s %s are the same file: writing it would destroy "
                "%s. Name another file as the output.\n\n",
                output, input.role, input.path.c_str(), input.role));
    return Refusal();
}

Refusal prepareOutputs(const OutputPlan &plan)
{
    if (Refusal refusal = checkOutputKinds(plan.files))
        return refusal;
    return claimOutputs(plan.folders, plan.files);
}
