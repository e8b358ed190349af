// The readings the simulated instrument sends, frame by frame. Every scenario
// is a pure function of the frame number, the rate and the seed, so runs
// repeat exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kv::sim {

struct Frame {
    long value = 0;     // the reading the frame carries (0..65535)
    std::string bytes;  // what goes on the wire, CR included
};

// Deterministic generator (splitmix64): the same seed gives the same
// sequence on every machine.
class SplitMix {
public:
    explicit SplitMix(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next();
    // Uniform integer in [lo, hi].
    long range(long lo, long hi);

private:
    std::uint64_t m_state;
};

// The wire form of a reading: upper-case hex without leading zeros, then CR.
std::string hexFrame(long value, bool lowerCase = false);

class Scenario {
public:
    virtual ~Scenario() = default;
    // The next frame of the sequence.
    virtual Frame next() = 0;
};

// name: drift, falls, jerks, zeros, noise, lowercase, constant, ramp;
// framesPerSecond sets the time scale of the scenario (periods, intervals).
// Returns nullptr for an unknown name.
std::unique_ptr<Scenario> makeScenario(const std::string& name, double framesPerSecond,
                                       long value, std::uint64_t seed);

} // namespace kv::sim
