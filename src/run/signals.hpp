// Interrupts of a run: SIGINT and SIGTERM end it after the frames already handed to the writers, so
// that every file ends at a frame boundary, with the conventional exit status 128 + the signal
// number; a closed console pipe is a failed write, not a signal that ends the process.
#pragma once

namespace velmora {

// Installs the handlers: SIGINT and SIGTERM are noted, SIGPIPE is ignored (a write to a closed pipe
// then fails as a write). Called once by the command-line program, never by the library.
void catchinterrupts();

// The signal number of the first interrupt received, or 0.
int interruption();

// A file descriptor that becomes readable at the first interrupt and stays so, for waits in poll(2)
// to end at once; -1 until catchinterrupts has run.
int interruptdescriptor();

} // namespace velmora
