// Command-line options of the instrument simulator.
#pragma once

#include <cstdint>
#include <string>

namespace kv::sim {

// How the simulated loader answers the entry bytes or one firmware line.
enum class LoaderAnswer { Pass, Fail, Silent, NoCr, Both };

struct SimOptions {
    std::string linkPath;                        // --link (required)
    std::string versionLine = "V,KV3A12,1.2,3.04";
    double rate = 50.0;                          // readings per second
    long long count = -1;                        // frames per run, -1 = unlimited
    bool startStreaming = false;
    std::string scenario = "drift";
    long value = 32768;                          // constant / ramp start
    std::uint64_t seed = 1;
    std::string logPath;
    std::string sentLogPath;
    bool sentTimes = false;                      // sent log lines carry the write time
    double exitAfter = -1.0;                     // seconds, -1 = never
    long long exitAfterRunMs = -1;               // after the first R, milliseconds; -1 = never
    int quietDelayMs = 0;
    bool logTimes = false;                       // each logged command with its arrival time (ns)
    long long pauseForMs = -1;                   // with --count: pause, then stream on by itself
    bool ignoreQuiet = false;
    LoaderAnswer loaderEntry = LoaderAnswer::Pass;
    LoaderAnswer loaderLineAnswer = LoaderAnswer::Pass;
    long failAtLine = 0;                         // 0 = none
    bool failAlways = false;
    long baud = 9600;                            // paces the output
};

// Parses argv. On failure returns false and fills error; on --help sets
// wantHelp and returns true.
bool parseOptions(int argc, char** argv, SimOptions& out, std::string& error, bool& wantHelp);

// The exact usage text printed by --help and on errors, naming the program as it was
// started (the build's "kv-simulator", the package's "kelvane3-simulator").
std::string usageText(const std::string& program);

const char* loaderAnswerName(LoaderAnswer a);

} // namespace kv::sim
