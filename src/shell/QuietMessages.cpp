#include "shell/QuietMessages.h"

#include <QtGlobal>
#include <cstdio>

namespace kv {

namespace {

QtMessageHandler previousHandler = nullptr;

void Quiet_Handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg && type != QtCriticalMsg &&
            Is_Library_Noise(QString::fromLatin1(context.category ? context.category : ""), message))
        return;
    if (previousHandler) {
        previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    std::fflush(stderr);
}

}  // namespace

bool Is_Library_Noise(const QString& category, const QString& message)
{
    // Sound back-end chatter: the program says once, in its own words, when there is no
    // sound device.
    if (category.startsWith(QLatin1String("qt.multimedia")))
        return true;
    static const char* const noise[] = {
        "XDG_RUNTIME_DIR",        // QStandardPaths on a machine without a login session
        "pa_context_connect",     // no PulseAudio server
        "PulseAudioService",
        "propagateSizeHints",     // window systems without that hint
        "QStandardPaths: wrong permissions on runtime directory",
    };
    for (const char* n : noise)
        if (message.contains(QLatin1String(n)))
            return true;
    return false;
}

void Install_Quiet_Messages()
{
    const QByteArray verbose = qgetenv("KV_VERBOSE");
    if (!verbose.isEmpty() && verbose != "0")
        return;
    previousHandler = qInstallMessageHandler(Quiet_Handler);
}

}  // namespace kv
