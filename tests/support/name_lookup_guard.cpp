#include "support/name_lookup_guard.h"

#include <dlfcn.h>
#include <netdb.h>

#include <mutex>
#include <utility>

namespace testing_support {

namespace {

struct RefusedNames {
    std::mutex lock;
    QStringList names;
};

// Never destroyed: a lookup may still come from another thread while the program's statics go.
RefusedNames &refused()
{
    static auto *names = new RefusedNames;
    return *names;
}

using LookupFunction = int (*)(const char *, const char *, const addrinfo *, addrinfo **);

LookupFunction systemLookup()
{
    static const auto next = reinterpret_cast<LookupFunction>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next;
}

} // namespace

QStringList takeRefusedNameLookups()
{
    RefusedNames &all = refused();
    const std::lock_guard guard(all.lock);
    return std::exchange(all.names, {});
}

} // namespace testing_support

// Takes the place of the C library's function for the whole test program
// (Qt's host lookups call it): a node that is not a numeric address never
// reaches the resolver.
extern "C" int getaddrinfo(const char *node, const char *service, const addrinfo *hints, addrinfo **result) noexcept
{
    using namespace testing_support;
    addrinfo numericOnly{};
    if (hints)
        numericOnly = *hints;
    numericOnly.ai_flags |= AI_NUMERICHOST;
    const int answer = systemLookup()(node, service, &numericOnly, result);
    if (answer != EAI_NONAME || !node)
        return answer;
    RefusedNames &all = refused();
    const std::lock_guard guard(all.lock);
    all.names.append(QString::fromUtf8(node));
    return EAI_NONAME;
}
