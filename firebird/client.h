#pragma once
// The Firebird client library, loaded once by its name through the system's
// usual search for libraries, and the table of the entry points used.
#include <ibase.h>

namespace fb {

class ClientLibrary {
public:
    // "libfbclient.so.2" here ("gds32.dll" on Windows).
    static const char* libraryName();
    // Loads the library on first use; throws ClientError "InterBase library
    // <name> not found in the path. Please install InterBase to use this
    // functionality" when it cannot be loaded.
    static const ClientLibrary& instance();

#define FB_ENTRY(name) decltype(&::name) name = nullptr;
    FB_ENTRY(isc_attach_database)
    FB_ENTRY(isc_detach_database)
    FB_ENTRY(isc_database_info)
    FB_ENTRY(isc_start_multiple)
    FB_ENTRY(isc_commit_transaction)
    FB_ENTRY(isc_commit_retaining)
    FB_ENTRY(isc_rollback_transaction)
    FB_ENTRY(isc_dsql_allocate_statement)
    FB_ENTRY(isc_dsql_prepare)
    FB_ENTRY(isc_dsql_describe)
    FB_ENTRY(isc_dsql_describe_bind)
    FB_ENTRY(isc_dsql_execute)
    FB_ENTRY(isc_dsql_fetch)
    FB_ENTRY(isc_dsql_free_statement)
    FB_ENTRY(isc_dsql_set_cursor_name)
    FB_ENTRY(isc_dsql_sql_info)
    FB_ENTRY(fb_interpret)
    FB_ENTRY(isc_vax_integer)
    FB_ENTRY(isc_service_attach)
    FB_ENTRY(isc_service_detach)
    FB_ENTRY(isc_service_start)
    FB_ENTRY(isc_service_query)
#undef FB_ENTRY

private:
    ClientLibrary() = default;
    void* handle_ = nullptr;
};

}  // namespace fb
