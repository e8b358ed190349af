/*
 * Turns an OpenFailure into text: Port_Refusal_Detail gives several lines for a message box's
 * detail, Port_Refusal_Note one line for the status line. For a permission failure on Unix both
 * take their words from Permission_Advice, which compares the device's owner, group and mode with
 * the user and the user's groups and, where a command would help, gives it with the path quoted
 * for a shell. The helpers above it name the port, the reason and the mode.
 */
#include "link/PortRefusal.h"

#include <QRegularExpression>

namespace kv {

namespace {

QString Port_Name(int port, const OpenFailure& f)
{
    // With a device the name reads "Comm3 (/dev/ttyUSB0)", without one just "Comm3".
    return f.device.isEmpty() ? QStringLiteral("Comm%1").arg(port)
                              : QStringLiteral("Comm%1 (%2)").arg(port).arg(f.device);
}

QString Reason(const OpenFailure& f)
{
    return f.systemText.isEmpty() ? QStringLiteral("no reason given") : f.systemText;
}

// "0660 (rw-rw----)"
QString Mode_Text(unsigned mode)
{
    QString bits;
    // Owner, group and other, three bits each from the high end: 0660 gives 6, 6, 0, so rw-, rw-,
    // ---.
    for (int shift = 6; shift >= 0; shift -= 3) {
        const unsigned m = (mode >> shift) & 7;
        bits += (m & 4) ? QLatin1Char('r') : QLatin1Char('-');
        bits += (m & 2) ? QLatin1Char('w') : QLatin1Char('-');
        bits += (m & 1) ? QLatin1Char('x') : QLatin1Char('-');
    }
    // Octal, four digits, zero-padded; the mask drops anything above the permission bits, such as
    // the file type and setuid bits.
    return QStringLiteral("%1 (%2)").arg(mode & 0777, 4, 8, QLatin1Char('0')).arg(bits);
}

// The path as a shell reads it: quoted when it holds anything but plain characters.
QString Shell_Word(const QString& path)
{
    // Only these characters pass unquoted; a space, a quote or anything else forces quoting.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:@%+,=-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString q = path;
    // A single quote closes the quoting, is escaped and reopens it: it's becomes 'it'\''s'.
    q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

bool Read_Write(unsigned bits)
{
    // Bit 4 is read and bit 2 write; callers shift the mode so the wanted three bits are lowest,
    // and higher bits are masked off here.
    return (bits & 6) == 6;
}

}  // namespace

PermissionAdvice Permission_Advice(const QString& path, const DeviceAccess& a)
{
    PermissionAdvice out;
    // Without the device's owner and mode only a generic cause and the ls command to show them can
    // be given; lead and command stay empty.
    if (!a.known) {
        out.cause = QStringLiteral("This user may not open it.");
        out.after = QStringLiteral("Its owner, group and mode show with\n    ls -lL %1").arg(Shell_Word(path));
        out.brief = QStringLiteral("this user may not open it");
        return out;
    }
    const QString mode = Mode_Text(a.mode);
    const bool ownerMay = Read_Write(a.mode >> 6), groupMay = Read_Write(a.mode >> 3), otherMay = Read_Write(a.mode);
    // Ownership is checked first and decides alone: when the user owns the device only the owner
    // bits matter. An empty user name never matches.
    if (!a.user.isEmpty() && a.owner == a.user) {
        if (!ownerMay) {
            out.cause = QStringLiteral("It belongs to you (%1), but its mode %2 does not let you read and write it.")
                            .arg(a.user, mode);
            out.lead = QStringLiteral("Give yourself access with");
            out.command = QStringLiteral("chmod u+rw %1").arg(Shell_Word(path));
            out.after = QStringLiteral("then Retry.");
            // left(4) keeps the octal digits and drops the rwx part.
            out.brief = QStringLiteral("mode %1: chmod u+rw %2").arg(mode.left(4), Shell_Word(path));
        } else {
            out.cause = QStringLiteral("It belongs to you (%1) and its mode %2 lets you use it; "
                                       "the system refused all the same (a security policy may forbid it).")
                            .arg(a.user, mode);
            out.brief = QStringLiteral("refused by the system though the device is yours");
        }
        return out;
    }
    const QString owners = QStringLiteral("It belongs to user %1 and group %2, mode %3").arg(a.owner, a.group, mode);
    // userGroups are the groups in effect now; only they let the group bits apply.
    if (a.userGroups.contains(a.group)) {
        if (!groupMay) {
            out.cause = QStringLiteral("%1: you (%2) are in the group %3, but the group may not read and write it.")
                            .arg(owners, a.user, a.group);
            out.lead = QStringLiteral("An administrator can let the group use it with");
            out.command = QStringLiteral("sudo chmod g+rw %1").arg(Shell_Word(path));
            out.after = QStringLiteral("then Retry.");
            out.brief = QStringLiteral("its group %1 may not use it").arg(a.group);
        } else {
            out.cause = QStringLiteral("%1, and you (%2) are in the group %3; the system refused all the same "
                                       "(a security policy may forbid it).")
                            .arg(owners, a.user, a.group);
            out.brief = QStringLiteral("refused by the system though you are in the group %1").arg(a.group);
        }
        return out;
    }
    if (groupMay) {
        // The group would allow access; accountGroups holding the group while the session's groups
        // lack it means the membership is newer than the session.
        if (a.accountGroups.contains(a.group)) {
            out.cause = QStringLiteral("%1. You (%2) were added to the group %3 after this session started.")
                            .arg(owners, a.user, a.group);
            out.after = QStringLiteral("Log out and in again (or restart the computer), then start the program again.");
            out.brief = QStringLiteral("log out and in again to use the group %1").arg(a.group);
        } else {
            out.cause = QStringLiteral("%1, and you (%2) are not in the group %3.").arg(owners, a.user, a.group);
            out.lead = QStringLiteral("Add yourself to the group %1 with").arg(a.group);
            // $USER is left for the shell to expand; only the group name is quoted.
            out.command = QStringLiteral("sudo usermod -aG %1 $USER").arg(Shell_Word(a.group));
            out.after = QStringLiteral("then log out and in again.");
            out.brief = QStringLiteral("not in the group %1: sudo usermod -aG %2 $USER").arg(a.group, Shell_Word(a.group));
        }
        return out;
    }
    // Neither owner nor group applies to this user, so the other bits decide.
    if (!otherMay) {
        out.cause = QStringLiteral("%1: only %2 may use it; neither its group nor other users may read and write it.")
                        .arg(owners, a.owner);
        out.after = QStringLiteral("Ask an administrator to give the device to a group of yours.");
        out.brief = QStringLiteral("only %1 may use it").arg(a.owner);
        return out;
    }
    out.cause = QStringLiteral("%1, which lets every user use it; the system refused all the same "
                               "(a security policy may forbid it).")
                    .arg(owners);
    out.brief = QStringLiteral("refused by the system");
    return out;
}

QString Port_Refusal_Detail(int port, const OpenFailure& f)
{
    const QString name = Port_Name(port, f);
    switch (f.kind) {
    case OpenFailure::Kind::Permission: {
#ifdef Q_OS_UNIX
        const PermissionAdvice a = Permission_Advice(f.device, f.access);
        QString text = QStringLiteral("%1 could not be opened: %2.\n%3").arg(name, Reason(f), a.cause);
        // The lead and command follow the cause only when the advice has a command, the command on
        // its own indented line.
        if (!a.command.isEmpty())
            text += QStringLiteral(" %1\n    %2").arg(a.lead, a.command);
        if (!a.after.isEmpty())
            text += QLatin1Char('\n') + a.after;
        return text;
#else
        return QStringLiteral("%1 could not be opened: %2. This user may not use the port.").arg(name, Reason(f));
#endif
    }
    case OpenFailure::Kind::Busy:
        return QStringLiteral("%1 is in use by another program (%2). Close that program, then Retry.")
            .arg(name, Reason(f));
    case OpenFailure::Kind::NoDevice:
        return QStringLiteral("%1 is not there (%2). Check that the instrument is plugged in.").arg(name, Reason(f));
    case OpenFailure::Kind::NoPort:
        return QStringLiteral("%1: no serial device is known by that number.").arg(name);
    case OpenFailure::Kind::Other:
        return QStringLiteral("%1 could not be opened: %2.").arg(name, Reason(f));
    // No failure gives an empty text.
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
#ifdef Q_OS_UNIX
        // The note keeps only the advice's brief form after a dash.
        return QStringLiteral("%1: %2 \u2014 %3").arg(name, Reason(f), Permission_Advice(f.device, f.access).brief);
#else
        return QStringLiteral("%1: %2").arg(name, Reason(f));
#endif
    case OpenFailure::Kind::Busy:
        return QStringLiteral("%1 is in use by another program").arg(name);
    case OpenFailure::Kind::None:
        return {};
    // The remaining kinds share the plain name-and-reason form.
    default:
        return QStringLiteral("%1: %2").arg(name, Reason(f));
    }
}

}  // namespace kv
