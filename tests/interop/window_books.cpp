// window_books DIR KEY...: ZIB's window on the phone book DIR/zib/notebook.dbf, for the
// interoperability test. The PC boots to its prompt with ZIB installed and a copy of the book,
// Ctrl+Alt+K opens the window and TAB goes to the phone-book pane; then the keys are pressed in
// turn and the book is copied back. Keys: up down pgup pgdn home end ins f4 f7 enter esc, "=TEXT"
// types TEXT, and "show" prints the six fields on the screen, one line each, spaces at the end
// trimmed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "support/window_fixture.h"
#include "zib/window/layout.h"

using namespace zib;

namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(f), {});
}

const std::map<std::string_view, std::uint8_t> kKeys{
    {"up", pc::scan::kUp},       {"down", pc::scan::kDown}, {"pgup", pc::scan::kPgUp},
    {"pgdn", pc::scan::kPgDn},   {"home", pc::scan::kHome}, {"end", pc::scan::kEnd},
    {"ins", pc::scan::kIns},     {"f4", pc::scan::kF1 + 3}, {"f7", pc::scan::kF1 + 6},
    {"enter", pc::scan::kEnter}, {"esc", pc::scan::kEsc},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_books DIR KEY...\n");
    return 2;
  }
  std::filesystem::path book = std::filesystem::path(argv[1]) / "zib" / "notebook.dbf";
  try {
    window::testing::WindowPc pc({.files = {{"notebook.dbf", read_file(book)}}});
    pc.hotkey();
    for (int i = 0; i < 4 && pc.state().focus_pane != core::FocusPane::book; ++i) pc.key(pc::scan::kTab);
    if (pc.state().focus_pane != core::FocusPane::book)
      throw std::runtime_error("the book pane is not there");
    for (int i = 2; i < argc; ++i) {
      std::string_view arg = argv[i];
      if (arg == "show") {
        for (int row = 1; row <= 6; ++row) {
          std::string field = pc.text(row, 9, 50);
          field.erase(field.find_last_not_of(' ') + 1);
          std::printf("%s\n", field.c_str());
        }
      } else if (arg.starts_with("=")) {
        pc.type(arg.substr(1));
      } else if (auto k = kKeys.find(arg); k != kKeys.end()) {
        pc.key(k->second);
      } else {
        throw std::runtime_error("unknown key " + std::string(arg));
      }
    }
    if (pc.state().window_state != core::WindowState::closed) pc.key(pc::scan::kEsc);
    std::ofstream(book, std::ios::binary) << pc.get("notebook.dbf");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_books: %s\n", e.what());
    return 1;
  }
  return 0;
}
