#include "app/terminal/tty.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zib::app {

namespace {

// Alternate screen on, keypad in normal mode, cursor keys in normal mode, autowrap off (a full
// 80th column must not scroll), and the screen cleared.
constexpr char kEnter[] = "\x1b[?1049h\x1b>\x1b[?1l\x1b[?7l\x1b[0m\x1b[2J";
// Attributes reset, autowrap and cursor back, main screen again.
constexpr char kLeave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// What a signal handler needs to put the terminal back; written once before handlers exist.
struct Saved {
  int fd = -1;
  termios original{};
  std::atomic<bool> active{false};
};
Saved saved;
std::atomic<bool> resize_flag{false};

void restore_terminal() {
  if (!saved.active.exchange(false)) return;
  ssize_t unused = ::write(saved.fd, kLeave, sizeof kLeave - 1);
  (void)unused;
  ::tcsetattr(saved.fd, TCSAFLUSH, &saved.original);
}

void on_fatal_signal(int sig) {
  restore_terminal();
  // SA_RESETHAND has put the default action back: this delivers the signal for real.
  ::raise(sig);
}

void on_resize(int) {
  resize_flag = true;
}

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The handlers run on a stack of their own: a crash that is a stack overflow leaves no room on the
// thread's stack, and the terminal must still be given back.
alignas(16) char signal_stack[64 * 1024];

}  // namespace

bool is_terminal(int fd) {
  return ::isatty(fd) == 1;
}

Tty::Tty(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {
  if (!is_terminal(in_) || !is_terminal(out_))
    throw std::runtime_error("standard input and output must be a terminal");
  termios raw{};
  if (::tcgetattr(out_, &saved.original) != 0)
    throw std::runtime_error(std::string("tcgetattr: ") + std::strerror(errno));
  saved.fd = out_;
  raw = saved.original;
  // Every key reaches the PC: no signals from Ctrl+C or Ctrl+Z, no flow control on Ctrl+S/Q, no
  // CR-to-LF translation, no echo.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;

  stack_t alternate{};
  alternate.ss_sp = signal_stack;
  alternate.ss_size = sizeof signal_stack;
  ::sigaltstack(&alternate, nullptr);
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);
  struct sigaction winch {};
  winch.sa_handler = on_resize;
  sigemptyset(&winch.sa_mask);
  ::sigaction(SIGWINCH, &winch, nullptr);

  saved.active = true;
  if (::tcsetattr(out_, TCSAFLUSH, &raw) != 0) {
    restore_terminal();
    throw std::runtime_error(std::string("tcsetattr: ") + std::strerror(errno));
  }
  write(kEnter);
}

Tty::~Tty() {
  restore_terminal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : kFatalSignals) ::sigaction(sig, &dfl, nullptr);
  ::sigaction(SIGWINCH, &dfl, nullptr);
}

TerminalSize Tty::size() const {
  winsize ws{};
  if (::ioctl(out_, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_row, ws.ws_col};
}

bool Tty::resized() {
  return resize_flag.exchange(false);
}

void Tty::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(out_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;  // the terminal is gone; the next read sees EOF
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string Tty::read(std::chrono::milliseconds timeout) {
  pollfd p{in_, POLLIN, 0};
  int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
  if (r <= 0) return {};
  if (p.revents & (POLLHUP | POLLERR) && !(p.revents & POLLIN)) {
    eof_ = true;
    return {};
  }
  char buf[256];
  ssize_t n = ::read(in_, buf, sizeof buf);
  if (n == 0) eof_ = true;
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace zib::app
