#pragma once
// Helpers of the sound tests: tone files made on the spot, sample access, and the
// pitch of a recording estimated from its zero crossings.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cmath>

#include "platform/WavFile.h"

namespace kvtest {

// PCM of `ms` milliseconds of a sine tone (amplitude about half scale).
inline QByteArray tonePcm(const kv::WavFormat& f, int ms, double hz) {
    const qint64 frames = qint64(ms) * f.sampleRate / 1000;
    QByteArray pcm;
    pcm.reserve(int(frames * f.bytesPerFrame()));
    for (qint64 i = 0; i < frames; ++i) {
        const double s = std::sin(2 * M_PI * hz * double(i) / f.sampleRate) * 0.5;
        for (int c = 0; c < f.channels; ++c) {
            if (f.bitsPerSample == 8) {
                pcm.append(char(quint8(128 + std::lround(s * 127))));
            } else {
                const qint16 v = qint16(std::lround(s * 32767));
                pcm.append(char(v & 0xFF));
                pcm.append(char((v >> 8) & 0xFF));
            }
        }
    }
    return pcm;
}

inline bool writeTone(const QString& path, int ms, double hz = 440, kv::WavFormat f = {}) {
    QString err;
    return kv::writeWavFile(path, f, tonePcm(f, ms, hz), err);
}

// The 16-bit mono samples of a parsed file.
inline QVector<qint16> samples16(const QString& path, const kv::WavInfo& info) {
    QVector<qint16> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(info.dataOffset)) return out;
    const QByteArray d = f.read(info.dataSize);
    for (int i = 0; i + 1 < d.size(); i += 2)
        out.append(qFromLittleEndian<qint16>(reinterpret_cast<const uchar*>(d.constData() + i)));
    return out;
}

// Frequency (Hz) from the rising zero crossings of `s`, ignoring tiny values so
// noise around zero does not count.
inline double zeroCrossingHz(const QVector<qint16>& s, int rate) {
    int crossings = 0;
    int first = -1, last = -1;
    bool below = false, armed = false;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] < -200) { below = true; armed = true; }
        else if (s[i] > 200 && below && armed) {
            below = false;
            if (first < 0) first = i; else { ++crossings; last = i; }
        }
    }
    if (crossings < 1 || last <= first) return 0;
    return crossings * double(rate) / double(last - first);
}

}  // namespace kvtest
