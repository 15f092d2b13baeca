#include "datasource/readers/libraryfaults.h"

#include <cstring>
#include <type_traits> // before mdbtools.h, which includes GLib's C++ parts inside extern "C"

#include <mdbtools.h>

namespace lumacard::readers {

#ifdef GLIB_MAJOR_VERSION

namespace {

void (*g_outOfMemory)() = nullptr;

// GLib logs "failed to allocate N bytes" as an error before it aborts the process.
void onGlibError(const gchar*, GLogLevelFlags, const gchar* message, gpointer)
{
    if (g_outOfMemory && message && std::strstr(message, "failed to allocate"))
        g_outOfMemory();
}

} // namespace

void setLibraryOutOfMemoryHandler(void (*handler)())
{
    g_outOfMemory = handler;
    g_log_set_handler("GLib", GLogLevelFlags(G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL), onGlibError,
                      nullptr);
}

#else

void setLibraryOutOfMemoryHandler(void (*)()) {}

#endif

} // namespace lumacard::readers
