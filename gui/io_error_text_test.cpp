#include "io_error_text.h"

#include <gtest/gtest.h>

namespace mirtgui {
namespace {

TEST(IoErrorText, NamesTheCommonCodesAndNumbersTheRest) {
  EXPECT_EQ(io_error_text(5), "File access denied");
  EXPECT_EQ(io_error_text(2), "File not found");
  EXPECT_EQ(io_error_text(101), "Disk full");
  // What the system says when the disk holding __flag0 is full.
  EXPECT_EQ(io_error_text(112), "Disk full");
  EXPECT_EQ(io_error_text(39), "Disk full");
  EXPECT_EQ(io_error_text(32), "I/O error 32");
}

}  // namespace
}  // namespace mirtgui
