// What Log.txt says of the one-copy lock, the same on every system.
#include "instance_lock.h"

#include "log.h"

void LogInstanceLock(const InstanceLock& lock)
{
    for (const std::string& why : lock.passedOver) {
        LogLine("instance lock: passed over: %s", why.c_str());
    }
    if (lock.handle < 0 && !lock.anotherCopyRuns) {
        LogLine("instance lock: %s; playing without it, so a second copy could start", NoInstanceLock);
    }
}
