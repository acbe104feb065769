// The terminal given back on a crash that leaves no stack: a child process takes over a
// pseudo-terminal, overflows its stack, and the terminal it leaves is the one it found.
#include "app/terminal/tty.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace zib::app {
namespace {

// Each frame keeps a buffer alive across the call, so no compiler turns the recursion into a loop.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int overflow(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return overflow(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

TEST(Tty, GivesTheTerminalBackAfterAStackOverflow) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Tty tty(slave, slave);
    ::_exit(overflow(0));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "the crash is still reported";
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "echo and line editing back";
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  // With the last slave side closed, reading the master drains what the child wrote and then ends.
  ::close(slave);
  std::string out;
  char chunk[4096];
  for (ssize_t n; (n = ::read(master, chunk, sizeof chunk)) > 0;)
    out.append(chunk, static_cast<std::size_t>(n));
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << "back on the main screen";
  ::close(master);
}

}  // namespace
}  // namespace zib::app
