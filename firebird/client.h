#pragma once
// The Firebird client library, loaded once by its name through the system's
// usual search for libraries, and the table of the entry points used.
#include <ibase.h>

namespace fb {

// Entry points without which the library is of no use to the layer.
#define FB_CORE_ENTRY_POINTS(X)        \
    X(isc_attach_database)             \
    X(isc_detach_database)             \
    X(isc_database_info)               \
    X(isc_start_multiple)              \
    X(isc_commit_transaction)          \
    X(isc_commit_retaining)            \
    X(isc_rollback_transaction)        \
    X(isc_dsql_allocate_statement)     \
    X(isc_dsql_prepare)                \
    X(isc_dsql_describe)               \
    X(isc_dsql_describe_bind)          \
    X(isc_dsql_execute)                \
    X(isc_dsql_fetch)                  \
    X(isc_dsql_free_statement)         \
    X(isc_dsql_sql_info)               \
    X(fb_interpret)

// The services API came with InterBase 6; an older client library loads
// without it and only the service components refuse to work.
#define FB_SERVICE_ENTRY_POINTS(X)     \
    X(isc_service_attach)              \
    X(isc_service_detach)              \
    X(isc_service_start)               \
    X(isc_service_query)

class ClientLibrary {
public:
    // "libfbclient.so.2" here ("gds32.dll" on Windows).
    static const char* libraryName();
    // Loads the library on first use; throws ClientError "InterBase library
    // <name> not found in the path. Please install InterBase to use this
    // functionality" when it cannot be loaded.
    static const ClientLibrary& instance();

#define FB_ENTRY(name) decltype(&::name) name = nullptr;
    FB_CORE_ENTRY_POINTS(FB_ENTRY)
    FB_SERVICE_ENTRY_POINTS(FB_ENTRY)
#undef FB_ENTRY

    // Throws ClientError "<entry> is an InterBase 6 function. Please upgrade
    // to InterBase 6 to use this functionality" when the library lacks the
    // services API.
    void requireServices() const;

private:
    ClientLibrary() = default;
    static ClientLibrary load();
    void* handle_ = nullptr;
};

}  // namespace fb
