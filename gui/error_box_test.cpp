#include "error_box.h"

#include <gtest/gtest.h>


namespace mirtgui {
namespace {

struct CaptionCase {
  const char* name;
  const char* program_path;
  const char* caption;
};

void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.program_path; }

class ErrorBoxCaption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(ErrorBoxCaption, IsTheFileNameWithoutExtensionFirstLetterAsIsRestLower) {
  EXPECT_EQ(error_box_caption(GetParam().program_path), GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ErrorBoxCaption,
    ::testing::Values(
        CaptionCase{"OurProgram", "C:\\Program Files\\mirt\\mirtGUI.exe", "mirtgui"},
        CaptionCase{"UpperCaseName", "Z:\\a\\MIRTGUI.EXE", "Mirtgui"},
        CaptionCase{"MixedCase", "Z:\\a\\xYZ.exe", "xyz"},
        CaptionCase{"NoExtensionDottedDirectory", "Z:\\a.b\\NoExt", "Noext"},
        CaptionCase{"BareFileName", "mirtGUI.exe", "mirtgui"},
        CaptionCase{"TwoDots", "Z:\\a\\My.Tool.exe", "My.tool"}),
    [](const ::testing::TestParamInfo<CaptionCase>& param) { return param.param.name; });

TEST(ErrorBoxText, AddsAFullStop) {
  EXPECT_EQ(error_box_text("Unable to write to C:\\m\\mirtGUI.ini"),
            "Unable to write to C:\\m\\mirtGUI.ini.");
  EXPECT_EQ(error_box_text("Unable to create directory"), "Unable to create directory.");
}

TEST(ErrorBoxText, KeepsATextThatAlreadyEndsInAStop) {
  EXPECT_EQ(error_box_text("Disk full."), "Disk full.");
  EXPECT_EQ(error_box_text(""), "");
}

}  // namespace
}  // namespace mirtgui
