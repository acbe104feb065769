// The host terminal: raw mode over termios, the alternate screen, and putting everything back.
//
// The terminal is restored on every way out: the destructor on a normal exit, and handlers for
// SIGINT, SIGTERM, SIGHUP and SIGQUIT (restore, then die of the signal as the shell expects) and
// for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (restore, then re-raise so the crash is still
// reported and dumps core). The handlers use only write() and tcsetattr(), which are safe in a
// signal handler, on state saved before any handler is installed.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zib::app {

struct TerminalSize {
  int rows = 0, columns = 0;
};

class Tty {
 public:
  // Takes over the terminal on the given descriptors; throws std::runtime_error with a message
  // for the user when they are not a terminal.
  Tty(int in_fd, int out_fd);
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  TerminalSize size() const;
  // Set by SIGWINCH; reading clears it.
  bool resized();

  void write(std::string_view bytes);
  // Waits up to `timeout` for input and returns what is there (empty on time-out or EOF).
  std::string read(std::chrono::milliseconds timeout);
  bool at_eof() const { return eof_; }

 private:
  int in_, out_;
  bool eof_ = false;
};

// Whether the descriptor is a terminal.
bool is_terminal(int fd);

}  // namespace zib::app
