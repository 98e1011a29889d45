#pragma once

namespace quillmate {

// Makes sure descriptors 0, 1 and 2 are open, on /dev/null where one is missing. Called
// first thing by every program: a program started with stdout closed would otherwise open
// the serial port as descriptor 1 and print its log to the receiver.
void ensureStandardStreamsOpen();

}  // namespace quillmate
