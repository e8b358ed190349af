// Playback clock of the sound control against the wall clock. Plays a WAV file
// (default 10 s) and samples Position every 10 ms; prints the error of Position
// against the time since Play (median, p99, max of |error|), the error after taking
// out the median offset (the jitter the data feeder sees), and the same for the
// clock used without a sound device. Run it under a sound server, e.g.
//   tests/platform/with_pulse.sh build/bin/sound_clock_bench [seconds]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/SoundControl.h"
#include "platform/WavFile.h"

namespace {

void waitMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures {
    double median = 0, p99 = 0, max = 0;
};

Figures figures(std::vector<double> v) {
    Figures f;
    if (v.empty()) return f;
    std::sort(v.begin(), v.end());
    f.median = v[v.size() / 2];
    f.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    f.max = v.back();
    return f;
}

void run(const QString& path, int seconds, bool useDevice) {
    kv::SoundControl c(nullptr, useDevice);
    c.setDeviceType("WaveAudio");
    c.setFileName(path);
    c.setCommand("Open");
    if (c.error()) {
        std::printf("open failed: %s\n", qPrintable(c.errorMessage()));
        return;
    }
    QElapsedTimer wall;
    c.setCommand("Play");
    wall.start();
    const bool onDevice = c.onDevice();
    std::vector<double> signedErr, absErr;
    int backwards = 0;
    qint32 last = 0;
    while (c.mode() == kv::SoundControl::ModePlaying) {
        waitMs(10);
        const double t = double(wall.nsecsElapsed()) / 1e6;
        const qint32 p = c.position();
        if (p < last) ++backwards;
        last = p;
        if (p >= c.length()) break;
        // Skip the first 200 ms while the device starts up.
        if (t < 200) continue;
        signedErr.push_back(p - t);
        if (std::getenv("KV_BENCH_TRACE")) std::printf("    t %7.1f  pos %6d  err %+6.1f\n", t, p, p - t);
    }
    const double total = double(wall.elapsed());
    const Figures offset = figures(signedErr);
    for (double e : signedErr) absErr.push_back(std::fabs(e));
    std::vector<double> jitter;
    for (double e : signedErr) jitter.push_back(std::fabs(e - offset.median));
    const Figures a = figures(absErr), j = figures(jitter);
    std::printf("%-8s on device: %s, %zu samples, play time %.0f ms for %d ms of sound\n",
                useDevice ? "device" : "clock", onDevice ? "yes" : "no", signedErr.size(), total, seconds * 1000);
    std::printf("  Position - wall: median %+.1f ms; |error| median %.1f, p99 %.1f, max %.1f ms\n", offset.median,
                a.median, a.p99, a.max);
    std::printf("  jitter around the median: median %.1f, p99 %.1f, max %.1f ms; backward steps %d\n", j.median,
                j.p99, j.max, backwards);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.wav");
    const kv::WavFormat format{22050, 1, 16};
    QString err;
    if (!kv::writeWavFile(path, format, QByteArray(int(format.bytesForMs(seconds * 1000)), '\0'), err)) {
        std::printf("%s\n", qPrintable(err));
        return 1;
    }
    run(path, seconds, true);
    run(path, seconds, false);
    return 0;
}
