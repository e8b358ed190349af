#pragma once
// Sound from the sound server's default input, taken in through libpulse on a connection
// of its own (PulseAudio, or PipeWire's PulseAudio interface). Each input makes its own
// connection, so a recording can take its sound again whenever the server is back:
// Qt 6.4's one shared connection gives up for the rest of the run once the server has
// been away longer than its single retry.
//
// Nothing here waits: start() only begins connecting; the server's answers come on
// libpulse's own thread, and reach the owner's thread as the queued signals below.

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <atomic>

#include "platform/WavFile.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace kv {

class PulseInput : public QObject {
    Q_OBJECT
public:
    explicit PulseInput(QObject* parent = nullptr);
    ~PulseInput() override;

    // Begins connecting to the server and recording from its default source in `format`,
    // in blocks of about `blockMs`. False when no server can be reached now.
    bool start(const WavFormat& format, int blockMs);
    // Ends the stream and the connection (nothing more comes).
    void stop() { close(); }
    // The sound handed over since the last call.
    QByteArray readAll();
    // True once the connection or the stream failed (the server went away, the source
    // disappeared); nothing more comes.
    bool hasFailed() const { return failed_; }

signals:
    void readyRead();
    void failed(const QString& reason);

private:
    static void onContextState(pa_context* c, void* self);
    static void onStreamState(pa_stream* s, void* self);
    static void onRead(pa_stream* s, size_t bytes, void* self);
    void connectStream();
    void fail(const QString& reason);
    void close();

    WavFormat format_;
    int blockMs_ = 40;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    QMutex mutex_;          // guards pending_ and notified_ (libpulse's thread fills them)
    QByteArray pending_;
    bool notified_ = false;  // a readyRead is on its way
    std::atomic<bool> failed_{false};
};

}  // namespace kv
