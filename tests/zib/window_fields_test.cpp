// What the panes share: the search's match within the bytes read.
#include <gtest/gtest.h>

#include <string>

#include "zib/window/fields.h"

namespace zib::window {
namespace {

// The text goes into search_text with its length in search_len, and the count passed to match_text
// bounds the bytes searched. "Recordx" has 7 characters against 6 read, so it can't match, while
// "d" still matches on the last byte. Case counts, and an empty text matches nothing.
TEST(Fields, MatchTextWithinTheBytesRead) {
  struct Case {
    std::string text, read;
    bool match;
  };
  const Case cases[] = {
      {"FOUND", "Record not FOUND", true},
      {"Rec", "Record", true},
      {"cord", "Record", true},
      {"found", "Record not FOUND", false},
      {"", "anything", false},
      {"Recordx", "Record", false},
      {"d", "Record", true},
      {"RecordRecord", "Record", false},
  };
  for (const Case& c : cases) {
    core::ResidentState st;
    std::copy(c.text.begin(), c.text.end(), st.search_text.begin());
    st.search_len = static_cast<std::uint8_t>(c.text.size());
    std::copy(c.read.begin(), c.read.end(), st.work_buffer().begin());
    EXPECT_EQ(match_text(st, c.read.size()), c.match) << c.text << " in " << c.read;
  }
}

}  // namespace
}  // namespace zib::window
