// The sizes a copy that does not fit names, as a person reads them.

#include "rules/no_room.h"

#include <gtest/gtest.h>

namespace mirt {
namespace {

// The cases cover the exact counts below 1024 with the singular byte, the step to KiB at 1024,
// fractions such as 1.5 KiB, a count one byte short of 4 GiB that rounds to 4.0, and sizes past
// TiB that stay in TiB.
TEST(NoRoom, SizesAreSaidInTheLargestUnitThatKeepsAWholeNumber) {
  const struct {
    std::uint64_t bytes;
    const char* said;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {25ull << 20, "25.0 MiB"},
      {(11ull << 20) + (8ull << 20) / 10, "11.8 MiB"},
      {(4ull << 30) - 1, "4.0 GiB"},
      {3ull << 40, "3.0 TiB"},
      {5000ull << 40, "5000.0 TiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(size_in_words(c.bytes), c.said) << c.bytes;
}

// With a free count both sizes are worded alike; without one the line ends in the phrase saying
// the medium gives no count.
TEST(NoRoom, TheFailureNamesTheCopyTheRoomItNeedsAndTheRoomLeft) {
  EXPECT_EQ(no_room_error("/stick/bak/film.mkv", 25ull << 20, 12ull << 20),
            "copy(/stick/bak/film.mkv): no room on the backup's medium: needs 25.0 MiB, 12.0 MiB left");
  EXPECT_EQ(no_room_error("/stick/bak/film.mkv", 2048, std::nullopt),
            "copy(/stick/bak/film.mkv): no room on the backup's medium: needs 2.0 KiB; the medium does not say how "
            "much it has left");
}

}  // namespace
}  // namespace mirt
