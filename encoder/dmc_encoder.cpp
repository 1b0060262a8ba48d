#include "dmc_encoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "si_snr.h"

MapResult counterScale(const std::vector<float> &sound, double gainDb, int start, double &scale)
{
    double highest = 0;
    double lowest = 0;
    for (float value : sound) {
        highest = std::max(highest, static_cast<double>(value));
        lowest = std::min(lowest, static_cast<double>(value));
    }
    const double quiet = 1e-9;
    if (highest < quiet && -lowest < quiet)
        return MapResult::silent;
    const double roomAbove = kCounterMax - start;
    const double roomBelow = start;
    if ((highest >= quiet && roomAbove < kStep) || (-lowest >= quiet && roomBelow < kStep))
        return MapResult::noRoom;
    scale = std::numeric_limits<double>::infinity();
    if (highest >= quiet)
        scale = roomAbove / highest;
    if (-lowest >= quiet)
        scale = std::min(scale, roomBelow / -lowest);
    scale *= std::pow(10.0, gainDb / 20.0);
    return MapResult::ok;
}

MapResult mapToCounterRange(std::vector<float> &sound, double gainDb, int start)
{
    double scale = 0;
    const MapResult result = counterScale(sound, gainDb, start, scale);
    if (result != MapResult::ok)
        return result;
    for (float &value : sound) {
        const double mapped = start + value * scale;
        value = static_cast<float>(std::min<double>(kCounterMax, std::max(0.0, mapped)));
    }
    return MapResult::ok;
}

bool isPossibleEnd(int start, int end)
{
    return end >= 0 && end <= kCounterMax - kStep && ((end - start) % (2 * kStep)) == 0;
}

void nearestPossibleEnds(int start, int end, int &below, int &above)
{
    below = -1;
    above = -1;
    for (int level = end - 1; level >= 0 && below < 0; --level)
        if (isPossibleEnd(start, level))
            below = level;
    for (int level = end + 1; level <= kCounterMax && above < 0; ++level)
        if (isPossibleEnd(start, level))
            above = level;
}

int stepCounter(int counter, bool up)
{
    if (up)
        return counter <= kCounterMax - 2 ? counter + 2 : counter;
    return counter >= 2 ? counter - 2 : counter;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

void setBit(std::vector<uint8_t> &bytes, size_t bit, bool up)
{
    if (up)
        bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] | (1u << (bit % 8)));
}

// The last byte's bits past the sound alternate, as the padding does.
void fillLastByte(std::vector<uint8_t> &bytes, size_t bits)
{
    for (size_t bit = bits; bit % 8 != 0; ++bit)
        setBit(bytes, bit, bit % 2 == 0);
}

} // namespace

std::vector<int> decodeDmc(const std::vector<uint8_t> &bytes, int start, size_t bits)
{
    std::vector<int> path;
    path.reserve(bits);
    int counter = start;
    for (size_t bit = 0; bit < bits && bit / 8 < bytes.size(); ++bit) {
        counter = stepCounter(counter, (bytes[bit / 8] >> (bit % 8)) & 1u);
        path.push_back(counter);
    }
    return path;
}

ErrorWeighting heardWeighting(double rateHz)
{
    const double dt = 1.0 / rateHz;
    const double rc = 1.0 / (2.0 * kPi * kHeardHighPassHz);
    return {rc / (rc + dt), kHeardPlainWeight};
}

namespace {

// The survivors of one step, one per level, as arrays: each level's cost
// and, for a weighted search, its filters' state (the last step's plain
// error and the error high-passed). Level l is at l + 1; the places before
// level 0 and after level 63 repeat them, since a step from level 0 down, or
// from 63 up, stays there.
constexpr int kPlaces = kLevels + 2;
struct Survivors {
    double cost[kPlaces];
    double error[kPlaces];
    double highPass[kPlaces];
};

void repeatEnds(Survivors &survivors)
{
    survivors.cost[0] = survivors.cost[1];
    survivors.error[0] = survivors.error[1];
    survivors.highPass[0] = survivors.highPass[1];
    survivors.cost[kPlaces - 1] = survivors.cost[kPlaces - 2];
    survivors.error[kPlaces - 1] = survivors.error[kPlaces - 2];
    survivors.highPass[kPlaces - 1] = survivors.highPass[kPlaces - 2];
}

// One step of the search, pulled by each level from the two it can come
// from: level l from l - 1 by a 1 and from l + 1 by a 0 (level 0 from
// itself and 1, by 0s; level 63 from 62 and itself, by 1s). The lower of the
// two is weighed first and the higher replaces it only when strictly
// cheaper, which is the order in which a search that pushes each level's
// two steps in turn keeps them; a level that cannot be reached has an
// infinite cost, which never wins. Each sum is the same, in the same order,
// as such a search's, so the paths and bytes are too. `higher[l]` says
// whether level l came from the higher of its two. The loop has no branch,
// and its choices are kept as wide as its costs before they become bytes,
// so that the compiler does several levels at once.
template <bool weighted>
void searchStep(const Survivors &from, Survivors &to, uint8_t *higher, const double *levelValue,
                double target, double highPassFactor, double plainWeight)
{
    double chosen[kLevels];
    for (int level = 0; level < kLevels; ++level) {
        const int low = level;      // the place of level - 1
        const int high = level + 2; // the place of level + 1
        const double e = levelValue[level] - target;
        const double plain = weighted ? plainWeight * (e * e) : e * e;
        const double lowHighPass =
            weighted ? highPassFactor * (from.highPass[low] + e - from.error[low]) : 0.0;
        const double highHighPass =
            weighted ? highPassFactor * (from.highPass[high] + e - from.error[high]) : 0.0;
        const double lowCost =
            from.cost[low] + (weighted ? lowHighPass * lowHighPass + plain : plain);
        const double highCost =
            from.cost[high] + (weighted ? highHighPass * highHighPass + plain : plain);
        const bool fromHigher = highCost < lowCost;
        to.cost[level + 1] = fromHigher ? highCost : lowCost;
        to.error[level + 1] = weighted ? e : 0.0;
        to.highPass[level + 1] = fromHigher ? highHighPass : lowHighPass;
        chosen[level] = fromHigher ? 1.0 : 0.0;
    }
    for (int level = 0; level < kLevels; ++level)
        higher[level] = static_cast<uint8_t>(static_cast<int32_t>(chosen[level]));
    repeatEnds(to);
}

// A free step (the last byte's unused bits before an end level): each level
// keeps the cheaper of the two it can come from, unchanged.
void freeStep(const Survivors &from, Survivors &to, uint8_t *higher)
{
    for (int level = 0; level < kLevels; ++level) {
        const bool fromHigher = from.cost[level + 2] < from.cost[level];
        const int source = fromHigher ? level + 2 : level;
        to.cost[level + 1] = from.cost[source];
        to.error[level + 1] = from.error[source];
        to.highPass[level + 1] = from.highPass[source];
        higher[level] = fromHigher ? 1 : 0;
    }
    repeatEnds(to);
}

// The level a step came from, and the bit it took, from whether it came
// from the higher of the two it can come from.
int cameFrom(int level, bool fromHigher, bool &up)
{
    if (level == 0) {
        up = false;
        return fromHigher ? 1 : 0;
    }
    if (level == kLevels - 1) {
        up = true;
        return fromHigher ? level : level - 1;
    }
    up = !fromHigher;
    return fromHigher ? level + 1 : level - 1;
}

// The search itself; `weighted` false is the plain squared error, whose
// survivors need no filter state.
template <bool weighted>
std::vector<uint8_t> search(const std::vector<float> &target, int start,
                            const ErrorWeighting &weighting, std::vector<int> *path, int end)
{
    const size_t bits = target.size();
    // With an end level the last byte's unused bits are steps of the search
    // too, free of cost; with a free end they alternate afterwards.
    const size_t steps = end == kFreeEnd ? bits : (bits + 7) / 8 * 8;
    const int parity = start & 1;
    // Level l is the counter value 2l + parity; a 1 moves to min(l + 1, 63),
    // a 0 to max(l - 1, 0), the same clamping as the counter's.
    const double infinity = std::numeric_limits<double>::infinity();
    Survivors buffers[2];
    Survivors *survivors = &buffers[0];
    Survivors *next = &buffers[1];
    for (int place = 0; place < kPlaces; ++place) {
        survivors->cost[place] = infinity;
        survivors->error[place] = 0;
        survivors->highPass[place] = 0;
    }
    survivors->cost[(start >> 1) + 1] = 0;
    repeatEnds(*survivors);
    double levelValue[kLevels];
    for (int level = 0; level < kLevels; ++level)
        levelValue[level] = 2.0 * level + parity;
    // For each step and level: whether it came from the higher of the two
    // levels it can come from.
    std::vector<uint8_t> came(steps * kLevels);
    for (size_t i = 0; i < steps; ++i) {
        if (i < bits)
            searchStep<weighted>(*survivors, *next, &came[i * kLevels], levelValue, target[i],
                                 weighting.highPass, weighting.plain);
        else
            freeStep(*survivors, *next, &came[i * kLevels]);
        std::swap(survivors, next);
    }

    int level = 0;
    if (end == kFreeEnd) {
        for (int l = 1; l < kLevels; ++l)
            if (survivors->cost[l + 1] < survivors->cost[level + 1])
                level = l;
    } else {
        level = end >> 1;
        if (survivors->cost[level + 1] == infinity)
            return std::vector<uint8_t>();
    }
    std::vector<uint8_t> bytes((bits + 7) / 8);
    if (path != nullptr)
        path->assign(bits, 0);
    for (size_t i = steps; i-- > 0;) {
        if (path != nullptr && i < bits)
            (*path)[i] = 2 * level + parity;
        bool up = false;
        level = cameFrom(level, came[i * kLevels + level] != 0, up);
        setBit(bytes, i, up);
    }
    if (end == kFreeEnd)
        fillLastByte(bytes, bits);
    return bytes;
}

} // namespace

std::vector<uint8_t> encodeWeighted(const std::vector<float> &target, int start,
                                    const ErrorWeighting &weighting, std::vector<int> *path,
                                    int end)
{
    return search<true>(target, start, weighting, path, end);
}

std::vector<uint8_t> encodeLeastSquares(const std::vector<float> &target, int start,
                                        std::vector<int> *path, int end)
{
    return search<false>(target, start, ErrorWeighting{}, path, end);
}

std::vector<uint8_t> encodeHeard(const std::vector<float> &target, int start, double rateHz,
                                 std::vector<int> *path, int end)
{
    return encodeWeighted(target, start, heardWeighting(rateHz), path, end);
}

std::vector<uint8_t> encodeGreedy(const std::vector<float> &target, int start)
{
    std::vector<uint8_t> bytes((target.size() + 7) / 8);
    int counter = start;
    for (size_t i = 0; i < target.size(); ++i) {
        const bool up = target[i] > static_cast<float>(counter);
        setBit(bytes, i, up);
        counter = stepCounter(counter, up);
    }
    fillLastByte(bytes, target.size());
    return bytes;
}

double squaredError(const std::vector<int> &path, const std::vector<float> &target)
{
    double sum = 0;
    for (size_t i = 0; i < path.size() && i < target.size(); ++i) {
        const double difference = path[i] - static_cast<double>(target[i]);
        sum += difference * difference;
    }
    return sum;
}

double scaleInvariantSnr(const std::vector<int> &path, const std::vector<float> &target)
{
    return scaleInvariantSnrOf(
        std::min(path.size(), target.size()), [&](size_t i) { return static_cast<double>(path[i]); },
        [&](size_t i) { return static_cast<double>(target[i]); });
}

size_t paddedSize(size_t bits)
{
    const size_t bytes = (bits + 7) / 8;
    return (bytes + kSampleAlignment - 1) / kSampleAlignment * kSampleAlignment;
}

size_t padSample(std::vector<uint8_t> &bytes, uint8_t padding)
{
    const size_t before = bytes.size();
    bytes.resize((before + kSampleAlignment - 1) / kSampleAlignment * kSampleAlignment,
                 padding);
    return bytes.size() - before;
}

int quietEdge(int start)
{
    const int parity = start & 1;
    return start >= kStartLevel ? kCounterMax - 1 + parity : parity;
}

uint8_t holdingByte(int edge)
{
    return edge >= kStartLevel ? 0xFF : 0x00;
}
