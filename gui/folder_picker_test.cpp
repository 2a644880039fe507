#include "folder_picker.h"

#include <gtest/gtest.h>

#include "testing/fakes.h"

namespace mirtgui {
namespace {

using testing::FakeFileSystem;
using testing::FakeFolderDialog;
using Shown = std::vector<std::pair<std::string, std::string>>;

TEST(FolderPicker, FirstOpenHasNoPreselectionAndShowsThePrompt) {
  FakeFileSystem fs;
  FakeFolderDialog dialog;
  std::string remembered;
  EXPECT_FALSE(select_directory(dialog, fs, kPickerPrompt, remembered));
  EXPECT_EQ(dialog.shown, (Shown{{"Select Dir", ""}}));
}

TEST(FolderPicker, ConfirmationRemembersTheChosenFolder) {
  FakeFileSystem fs;
  FakeFolderDialog dialog;
  dialog.answer = "C:\\src";
  std::string remembered;
  EXPECT_TRUE(select_directory(dialog, fs, kPickerPrompt, remembered));
  EXPECT_EQ(remembered, "C:\\src");
}

TEST(FolderPicker, TheNextOpenPreselectsTheRememberedFolder) {
  FakeFileSystem fs;
  fs.directories.insert("C:\\src");
  FakeFolderDialog dialog;
  std::string remembered = "C:\\src";
  EXPECT_FALSE(select_directory(dialog, fs, kPickerPrompt, remembered));
  EXPECT_EQ(dialog.shown, (Shown{{"Select Dir", "C:\\src"}}));
  EXPECT_EQ(remembered, "C:\\src") << "cancel changes nothing";
}

TEST(FolderPicker, ARememberedFolderDeletedMeanwhileIsForgottenEvenOnCancel) {
  FakeFileSystem fs;  // C:\gone no longer exists
  FakeFolderDialog dialog;
  std::string remembered = "C:\\gone";
  EXPECT_FALSE(select_directory(dialog, fs, kPickerPrompt, remembered));
  EXPECT_EQ(dialog.shown, (Shown{{"Select Dir", ""}}));
  EXPECT_EQ(remembered, "");
}

TEST(FolderPicker, AFileOfTheRememberedNameDoesNotCountAsAFolder) {
  FakeFileSystem fs;
  fs.files.insert("C:\\x");
  FakeFolderDialog dialog;
  std::string remembered = "C:\\x";
  select_directory(dialog, fs, kPickerPrompt, remembered);
  EXPECT_EQ(dialog.shown, (Shown{{"Select Dir", ""}}));
}

TEST(FolderPicker, APathOfTheFullLengthIsKept) {
  FakeFileSystem fs;
  FakeFolderDialog dialog;
  dialog.answer = "C:\\" + std::string(kPickerPathMax - 3, 'd');
  std::string remembered;
  EXPECT_TRUE(select_directory(dialog, fs, kPickerPrompt, remembered));
  EXPECT_EQ(remembered.size(), kPickerPathMax);
}

}  // namespace
}  // namespace mirtgui
