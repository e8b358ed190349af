#include "Scenario.h"

#include <algorithm>
#include <cmath>

namespace kv::sim {

std::uint64_t SplitMix::next()
{
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

long SplitMix::range(long lo, long hi)
{
    if (hi <= lo)
        return lo;
    const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
    return lo + static_cast<long>(next() % span);
}

std::string hexFrame(long value, bool lowerCase)
{
    static const char upper[] = "0123456789ABCDEF";
    static const char lower[] = "0123456789abcdef";
    const char* digits = lowerCase ? lower : upper;
    std::string s;
    auto v = static_cast<unsigned long>(value);
    do {
        s.insert(s.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    s += '\r';
    return s;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

long clampReading(double v)
{
    return std::clamp(std::lround(v), 1L, 65535L);
}

// Slow sine around mid-scale: 2000 counts amplitude, 20 s period. The second
// difference of successive frames stays at 0 or 1 count.
class Drift : public Scenario {
public:
    Drift(double fps, std::uint64_t seed) : m_fps(fps)
    {
        SplitMix rng(seed);
        m_phase = static_cast<double>(rng.next() % 3600) * kPi / 1800.0;
    }
    long valueAt(long long k) const
    {
        return clampReading(32768.0 + 2000.0 * std::sin(2.0 * kPi * static_cast<double>(k) / (20.0 * m_fps) + m_phase));
    }
    Frame next() override
    {
        const long v = valueAt(m_k++);
        return {v, hexFrame(v)};
    }

protected:
    double m_fps;
    double m_phase = 0;
    long long m_k = 0;
};

// Falls for the BD counter: each 6 s cycle holds 1 s, falls for 2 s at 5000
// counts/s (1000 counts per 0.2 s, 10000 in all), holds 1 s, rises back for
// 2 s. The speed changes gradually (over 0.2 s: 10 counts per frame per frame
// at 50/s), so the falls do not trip body motion even at the finest threshold.
class Falls : public Scenario {
public:
    explicit Falls(double fps)
        : m_fps(fps), m_hold(std::max(1L, std::lround(fps))), m_move(std::max(1L, std::lround(2.0 * fps)))
    {
    }
    Frame next() override
    {
        // Frame-counted segments, so the fall and the rise have the same length
        // and every cycle returns to the same level.
        const long long phase = m_k % (2 * (m_hold + m_move));
        double target = 0.0;
        if (phase >= m_hold && phase < m_hold + m_move)
            target = -kSpeed / m_fps;
        else if (phase >= 2 * m_hold + m_move)
            target = kSpeed / m_fps;
        const double accel = (kSpeed / m_fps) / std::max(1.0, 0.2 * m_fps);
        m_vel += std::clamp(target - m_vel, -accel, accel);
        m_pos += m_vel;
        ++m_k;
        const long v = clampReading(m_pos);
        return {v, hexFrame(v)};
    }

private:
    static constexpr double kTop = 38000.0;
    static constexpr double kSpeed = 5000.0;
    double m_fps;
    long m_hold;
    long m_move;
    long long m_k = 0;
    double m_pos = kTop;
    double m_vel = 0.0;
};

// Drift with an event every 2..4 s: a one-frame spike (jerks) or a 0 frame
// (zeros, the instrument's sign of a lost sensor link).
class DriftWithEvents : public Drift {
public:
    DriftWithEvents(double fps, std::uint64_t seed, bool zeros)
        : Drift(fps, seed), m_rng(seed ^ 0x5A5A5A5AULL), m_zeros(zeros)
    {
        schedule();
    }
    Frame next() override
    {
        const long long k = m_k++;
        long v = valueAt(k);
        if (k == m_nextEvent) {
            if (m_zeros) {
                v = 0;
            } else {
                const long jump = m_rng.range(2000, 4000);
                v = clampReading(static_cast<double>(v + ((m_rng.next() & 1) ? jump : -jump)));
            }
            schedule();
        }
        return {v, hexFrame(v)};
    }

private:
    void schedule()
    {
        m_nextEvent = m_k + m_rng.range(std::lround(2.0 * m_fps), std::lround(4.0 * m_fps));
    }
    SplitMix m_rng;
    bool m_zeros;
    long long m_nextEvent = 0;
};

// Drift frames with junk characters the receiver must drop: spaces, line
// feeds, tabs, lower-case letters, '#' and '!', all outside ','..'Z'.
// Dropping them leaves the valid upper-case frame.
class Noise : public Drift {
public:
    Noise(double fps, std::uint64_t seed) : Drift(fps, seed), m_rng(seed ^ 0xA5A5A5A5ULL) {}
    Frame next() override
    {
        const long v = valueAt(m_k++);
        const std::string clean = hexFrame(v);
        std::string bytes;
        if (m_rng.range(0, 1) == 1) {
            const long n = m_rng.range(1, 3);
            for (long i = 0; i < n; ++i)
                bytes += junk();
        }
        for (std::size_t i = 0; i + 1 < clean.size(); ++i) {
            bytes += clean[i];
            if (m_rng.range(0, 3) == 0)
                bytes += junk();
        }
        bytes += '\r';
        return {v, bytes};
    }

private:
    char junk()
    {
        static const char set[] = " \n\t#!abcdefghijklmnopqrstuvwxyz";
        return set[m_rng.range(0, static_cast<long>(sizeof set) - 2)];
    }
    SplitMix m_rng;
};

class LowerCase : public Drift {
public:
    using Drift::Drift;
    Frame next() override
    {
        const long v = valueAt(m_k++);
        return {v, hexFrame(v, true)};
    }
};

class Constant : public Scenario {
public:
    explicit Constant(long v) : m_v(v) {}
    Frame next() override { return {m_v, hexFrame(m_v)}; }

private:
    long m_v;
};

class Ramp : public Scenario {
public:
    explicit Ramp(long start) : m_v(start) {}
    Frame next() override
    {
        const long v = m_v;
        m_v = (m_v + 1) & 0xFFFF;
        return {v, hexFrame(v)};
    }

private:
    long m_v;
};

} // namespace

std::unique_ptr<Scenario> makeScenario(const std::string& name, double fps, long value, std::uint64_t seed)
{
    fps = std::max(fps, 0.001);
    if (name == "drift")
        return std::make_unique<Drift>(fps, seed);
    if (name == "falls")
        return std::make_unique<Falls>(fps);
    if (name == "jerks")
        return std::make_unique<DriftWithEvents>(fps, seed, false);
    if (name == "zeros")
        return std::make_unique<DriftWithEvents>(fps, seed, true);
    if (name == "noise")
        return std::make_unique<Noise>(fps, seed);
    if (name == "lowercase")
        return std::make_unique<LowerCase>(fps, seed);
    if (name == "constant")
        return std::make_unique<Constant>(value);
    if (name == "ramp")
        return std::make_unique<Ramp>(value);
    return nullptr;
}

} // namespace kv::sim
