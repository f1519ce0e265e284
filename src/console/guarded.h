// The streams a command writes its output and its messages to. Every byte goes on to the
// stream the command was given as it was written; the message stream shows control characters
// escaped, so that text from a server cannot drive the user's terminal. Credentials are hidden
// where text enters (secrets/secrets.h), never here: this stream cannot tell a credential from
// the user's own word.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vellora::console {

struct GuardOptions {
  // C0 control characters but newline and tab, and the C1 controls (U+0080 to U+009F), are
  // written escaped: "\a" "\b" "\f" "\r" "\v" for their own letters, "\x1b" for the other C0
  // codes, "\u009b" for C1. Off: every byte passes as it is.
  bool escape_controls = false;
};

// A stream over `target`'s buffer. Bytes are held in a buffer of its own until a flush (or a
// write to a stream tied to this one), when they go on; a flush of this
// stream also flushes `target`. Finish hands on the rest and reports whether everything reached
// `target` (a failed write also sets badbit here).
class GuardedStream : public std::ostream {
 public:
  GuardedStream(std::ostream& target, GuardOptions options);
  ~GuardedStream() override;
  GuardedStream(const GuardedStream&) = delete;
  GuardedStream& operator=(const GuardedStream&) = delete;

  // Writes out everything written so far. True when
  // every byte reached the target and the target's flush succeeded.
  bool Finish();

  // The system's error number of the first write or flush of the target that failed (0 when
  // none failed or the target gave none).
  int error() const;

 private:
  class Buf;
  std::unique_ptr<Buf> buf_;
};

// The result of a command could not be written whole: "write error: <reason>". `code` is the
// system's error number (0 when the stream gave none); EPIPE means the reader went away, which
// ends the command quietly.
class WriteError : public Error {
 public:
  explicit WriteError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

// Flushes `out`, the stream that carries a command's result (a GuardedStream with everything it
// holds back: GuardedStream::Finish), and throws WriteError when what was written to it did not
// all arrive: its reason is the system's words for a GuardedStream's error(), otherwise "the
// output stream failed".
void CheckWritten(std::ostream& out);

}  // namespace vellora::console
