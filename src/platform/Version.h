#pragma once
// The program's own version, as the build sets it.

#include <QString>

namespace kv {

// The program's version as "2.0.4".
inline QString Version_Number()
{
    return QStringLiteral("%1.%2.%3").arg(KV_VERSION_MAJOR).arg(KV_VERSION_MINOR).arg(KV_VERSION_PATCH);
}

// "Kelvane 3 2.0.4": what --version prints and what the exports name as their program.
inline QString Version_Line()
{
    return QStringLiteral("Kelvane 3 ") + Version_Number();
}

}  // namespace kv
