// Permissions do not bind the superuser, so a test run as root takes the file-system identity
// of an ordinary user for the file access that is to fail. Linux keeps it per thread.
#ifndef ORDINARYFILEACCESS_H
#define ORDINARYFILEACCESS_H

#include <sys/fsuid.h>
#include <unistd.h>

class OrdinaryFileAccess
{
public:
    OrdinaryFileAccess()
    {
        if (geteuid() == 0)
            previous = int(setfsuid(kNobody));
    }
    ~OrdinaryFileAccess()
    {
        if (previous >= 0)
            setfsuid(uid_t(previous));
    }
    OrdinaryFileAccess(const OrdinaryFileAccess &) = delete;
    OrdinaryFileAccess &operator=(const OrdinaryFileAccess &) = delete;

    bool isEffective() const { return geteuid() != 0 || setfsuid(uid_t(-1)) == kNobody; }

private:
    static constexpr uid_t kNobody = 65534;
    int previous = -1;
};

#endif // ORDINARYFILEACCESS_H
