#include "dmc_encoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

const double kDmcRateHz[kDmcRates] = {4181.71, 4709.93, 5264.04, 5593.04, 6257.95, 7046.35,
                                      7919.35, 8363.42, 9419.86, 11186.1, 12604.0, 13982.6,
                                      16884.6, 21306.8, 24858.0, 33143.9};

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

// One survivor per level: its cost and, for a weighted search, its filters'
// state.
struct Survivor {
    double cost;
    double error;    // the last step's plain error
    double highPass; // the error high-passed
};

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
    const Survivor none = {infinity, 0, 0};
    std::vector<Survivor> survivors(kLevels, none);
    survivors[start >> 1].cost = 0;
    // For each step and level reached: the level it came from, times two,
    // plus the bit taken.
    std::vector<uint8_t> came(steps * kLevels);
    std::vector<Survivor> next(kLevels);
    for (size_t i = 0; i < steps; ++i) {
        std::fill(next.begin(), next.end(), none);
        uint8_t *from = &came[i * kLevels];
        for (int level = 0; level < kLevels; ++level) {
            const Survivor &survivor = survivors[level];
            if (survivor.cost == infinity)
                continue;
            for (int up = 0; up <= 1; ++up) {
                const int to = up ? (level < kLevels - 1 ? level + 1 : level)
                                  : (level > 0 ? level - 1 : level);
                Survivor moved = survivor;
                if (i < bits) {
                    const double error = 2.0 * to + parity - target[i];
                    if (weighted) {
                        moved.highPass =
                            weighting.highPass * (survivor.highPass + error - survivor.error);
                        moved.error = error;
                        moved.cost += moved.highPass * moved.highPass +
                                      weighting.plain * (error * error);
                    } else {
                        moved.cost += error * error;
                    }
                }
                if (moved.cost < next[to].cost) {
                    next[to] = moved;
                    from[to] = static_cast<uint8_t>(level * 2 + up);
                }
            }
        }
        survivors.swap(next);
    }

    int level = 0;
    if (end == kFreeEnd) {
        for (int l = 1; l < kLevels; ++l)
            if (survivors[l].cost < survivors[level].cost)
                level = l;
    } else {
        level = end >> 1;
        if (survivors[level].cost == infinity)
            return std::vector<uint8_t>();
    }
    std::vector<uint8_t> bytes((bits + 7) / 8);
    if (path != nullptr)
        path->assign(bits, 0);
    for (size_t i = steps; i-- > 0;) {
        if (path != nullptr && i < bits)
            (*path)[i] = 2 * level + parity;
        const uint8_t step = came[i * kLevels + level];
        setBit(bytes, i, step & 1u);
        level = step >> 1;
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
    const size_t n = std::min(path.size(), target.size());
    if (n == 0)
        return 0;
    double pathMean = 0;
    double targetMean = 0;
    for (size_t i = 0; i < n; ++i) {
        pathMean += path[i];
        targetMean += target[i];
    }
    pathMean /= static_cast<double>(n);
    targetMean /= static_cast<double>(n);
    double dot = 0;
    double targetEnergy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s = target[i] - targetMean;
        dot += (path[i] - pathMean) * s;
        targetEnergy += s * s;
    }
    if (targetEnergy == 0)
        return 0;
    const double scale = dot / targetEnergy;
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = scale * (target[i] - targetMean);
        const double e = (path[i] - pathMean) - t;
        signal += t * t;
        noise += e * e;
    }
    if (noise == 0)
        return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(signal / noise);
}

size_t paddedSize(size_t bits)
{
    const size_t bytes = (bits + 7) / 8;
    return (bytes + kSampleAlignment - 1) / kSampleAlignment * kSampleAlignment;
}

size_t padSample(std::vector<uint8_t> &bytes)
{
    const size_t before = bytes.size();
    bytes.resize((before + kSampleAlignment - 1) / kSampleAlignment * kSampleAlignment,
                 kPaddingByte);
    return bytes.size() - before;
}
