/*
 * Wraps gethostname, keeping a zero byte last so a truncated name still ends.
 */
#include "ledger/host_name.h"

#include <unistd.h>

namespace ledger {
std::string HostName()
{
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "unknown";
    return host;
}
}  // namespace ledger
