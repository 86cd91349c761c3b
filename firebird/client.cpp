#include "firebird/client.h"

#include "firebird/errors.h"

#include <dlfcn.h>

namespace fb {

namespace {

ClientError notFound()
{
    return ClientError(QStringLiteral("InterBase library %1 not found in the path. "
                                      "Please install InterBase to use this functionality")
                           .arg(QString::fromLatin1(ClientLibrary::libraryName())));
}

template <typename Entry>
bool resolve(void* handle, const char* name, Entry& entry)
{
    entry = reinterpret_cast<Entry>(dlsym(handle, name));
    return entry != nullptr;
}

}  // namespace

const char* ClientLibrary::libraryName() { return "libfbclient.so.2"; }

ClientLibrary ClientLibrary::load()
{
    ClientLibrary library;
    // The library stays loaded for the rest of the run, so the handle is
    // never closed.
    library.handle_ = dlopen(libraryName(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle_)
        throw notFound();
    bool complete = true;
#define FB_RESOLVE(name) complete = resolve(library.handle_, #name, library.name) && complete;
    FB_CORE_ENTRY_POINTS(FB_RESOLVE)
#undef FB_RESOLVE
    if (!complete)
        throw notFound();
#define FB_RESOLVE_OPTIONAL(name) resolve(library.handle_, #name, library.name);
    FB_SERVICE_ENTRY_POINTS(FB_RESOLVE_OPTIONAL)
#undef FB_RESOLVE_OPTIONAL
    return library;
}

const ClientLibrary& ClientLibrary::instance()
{
    // A failed load throws out of the initialisation, so the next component
    // made tries again and reports its own failure.
    static const ClientLibrary library = load();
    return library;
}

void ClientLibrary::requireServices() const
{
#define FB_REQUIRE(name)                                                                                  \
    if (!name)                                                                                            \
        throw ClientError(QStringLiteral(#name " is an InterBase 6 function. Please upgrade to InterBase 6 " \
                                         "to use this functionality"));
    FB_SERVICE_ENTRY_POINTS(FB_REQUIRE)
#undef FB_REQUIRE
}

}  // namespace fb
