#include "platform/DeviceAccess.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace kv {

#ifdef Q_OS_UNIX
namespace {

QString User_Name(uid_t uid)
{
    const passwd* pw = ::getpwuid(uid);
    return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

QString Group_Name(gid_t gid)
{
    const group* gr = ::getgrgid(gid);
    return gr && gr->gr_name ? QString::fromLocal8Bit(gr->gr_name) : QString::number(gid);
}

}  // namespace
#endif

DeviceAccess Read_Device_Access(const QString& path)
{
    DeviceAccess a;
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return a;
    a.known = true;
    a.owner = User_Name(st.st_uid);
    a.group = Group_Name(st.st_gid);
    a.mode = st.st_mode & 0777;
    const uid_t uid = ::geteuid();
    a.user = User_Name(uid);
    // The groups this process has: the ones that decide whether it may open the device.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
    const int got = count > 0 ? ::getgroups(count, groups.data()) : 0;
    a.userGroups << Group_Name(::getegid());
    for (int i = 0; i < got; ++i)
        if (!a.userGroups.contains(Group_Name(groups[static_cast<size_t>(i)])))
            a.userGroups << Group_Name(groups[static_cast<size_t>(i)]);
    // The groups the account has in the group database: a group added since this
    // session's login shows here and not above.
    if (const passwd* pw = ::getpwuid(uid)) {
        int n = 64;
        std::vector<gid_t> acc(static_cast<size_t>(n));
        if (::getgrouplist(pw->pw_name, pw->pw_gid, acc.data(), &n) < 0) {
            acc.resize(static_cast<size_t>(n));
            if (::getgrouplist(pw->pw_name, pw->pw_gid, acc.data(), &n) < 0)
                n = 0;
        }
        for (int i = 0; i < n; ++i)
            a.accountGroups << Group_Name(acc[static_cast<size_t>(i)]);
    }
#else
    Q_UNUSED(path);
#endif
    return a;
}

}  // namespace kv
