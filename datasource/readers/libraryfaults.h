#pragma once

namespace lumacard::readers {

// A reader library that cannot allocate memory calls handler, which must end the process,
// instead of aborting it. Known so far: GLib's allocator, under libmdb, when libmdb is
// built with GLib.
void setLibraryOutOfMemoryHandler(void (*handler)());

} // namespace lumacard::readers
