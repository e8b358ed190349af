#pragma once
// The data file of a long session for the benchmarks.

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <random>

#include "recording/DataFile.h"

namespace kvbench {

// A session like a real one: a slow wander, noise, now and then a jerk, a fall, a link
// loss, and stamps that wobble by a few ms around 20 ms steps. The falls add up; where
// they would take the reading below the instrument's range it starts higher up again.
inline QByteArray LongSession(int records)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 6.0);
    std::uniform_int_distribution<int> wobble(-3, 3);
    std::uniform_int_distribution<int> event(0, 3000);
    QByteArray bytes(kv::kRecordLength, '\0');
    bytes.reserve((records + 1) * kv::kRecordLength);
    double level = 32000;
    for (int i = 0; i < records; ++i) {
        level += 3.0 * std::sin(i / 5000.0) + noise(rng) * 0.2;
        int reading = static_cast<int>(level + noise(rng));
        switch (event(rng)) {
        case 0: level -= 1500; break;        // a fall
        case 1: reading += 400; break;       // a jerk
        case 2: reading = 0; break;          // the link lost
        default: break;
        }
        if (level < 8000)
            level += 40000;
        reading = std::clamp(reading, 0, 65535);
        bytes += kv::EncodeRecord(kv::DataRecord{reading, 20 * (i + 1) + wobble(rng), kv::kRecordType});
    }
    return bytes;
}

}  // namespace kvbench
