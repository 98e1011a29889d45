#include "os/standard_streams.h"

namespace quillmate {

// A COM port opened with CreateFile is a handle, never a C runtime descriptor, so a closed
// stdout cannot become the port here: nothing to do.
void ensureStandardStreamsOpen() {}

}  // namespace quillmate
