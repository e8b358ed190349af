#include "link/PortRefusal.h"

namespace kv {

namespace {

QString Port_Name(int port, const OpenFailure& f)
{
    return f.device.isEmpty() ? QStringLiteral("Comm%1").arg(port)
                              : QStringLiteral("Comm%1 (%2)").arg(port).arg(f.device);
}

QString Reason(const OpenFailure& f)
{
    return f.systemText.isEmpty() ? QStringLiteral("no reason given") : f.systemText;
}

}  // namespace

QString Port_Refusal_Detail(int port, const OpenFailure& f)
{
    const QString name = Port_Name(port, f);
    switch (f.kind) {
    case OpenFailure::Kind::Permission:
#ifdef Q_OS_LINUX
        return QStringLiteral("%1 could not be opened: %2.\n"
                              "This user may not use serial ports. Add it to the dialout group with\n"
                              "    sudo adduser $USER dialout\n"
                              "then log out and in again.")
            .arg(name, Reason(f));
#else
        return QStringLiteral("%1 could not be opened: %2. This user may not use the port.").arg(name, Reason(f));
#endif
    case OpenFailure::Kind::Busy:
        return QStringLiteral("%1 is in use by another program (%2). Close that program, then Retry.")
            .arg(name, Reason(f));
    case OpenFailure::Kind::NoDevice:
        return QStringLiteral("%1 is not there (%2). Check that the instrument is plugged in.").arg(name, Reason(f));
    case OpenFailure::Kind::NoPort:
        return QStringLiteral("%1: no serial device is known by that number.").arg(name);
    case OpenFailure::Kind::Other:
        return QStringLiteral("%1 could not be opened: %2.").arg(name, Reason(f));
    case OpenFailure::Kind::None:
        break;
    }
    return {};
}

QString Port_Refusal_Note(int port, const OpenFailure& f)
{
    const QString name = Port_Name(port, f);
    switch (f.kind) {
    case OpenFailure::Kind::Permission:
#ifdef Q_OS_LINUX
        return QStringLiteral("%1: %2 \u2014 add your user to the dialout group").arg(name, Reason(f));
#else
        return QStringLiteral("%1: %2").arg(name, Reason(f));
#endif
    case OpenFailure::Kind::Busy:
        return QStringLiteral("%1 is in use by another program").arg(name);
    case OpenFailure::Kind::None:
        return {};
    default:
        return QStringLiteral("%1: %2").arg(name, Reason(f));
    }
}

}  // namespace kv
